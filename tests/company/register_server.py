"""Canned SIRENE, notice and RNE answers over HTTPS on 127.0.0.1, for the company tests.

Usage: register_server.py MODE CERT KEY PORT_FILE LOG_FILE
MODE "registers" serves the canned answers; "silent" completes the TCP connection and then never
says anything. Every request is appended to LOG_FILE as one JSON line (method, path, headers,
body), so that tests can check exactly what the client sent.
"""
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODE, CERT, KEY, PORT_FILE, LOG_FILE = sys.argv[1:6]
INSEE_TOKEN = "jeton-insee-0123"
RNE_USER, RNE_PASSWORD, RNE_TOKEN = "alice", "s3cret;mot \"de\" passe", "jeton-rne-42"
LOG_LOCK = threading.Lock()

COMPANY = {
    "header": {"statut": 200, "message": "OK"},
    "uniteLegale": {
        "siren": "552100554",
        "statutDiffusionUniteLegale": "O",
        "dateCreationUniteLegale": "1955-03-07",
        "trancheEffectifsUniteLegale": None,
        "nombrePeriodesUniteLegale": 2,
        "score": 1.0,
        "categorieEntreprise": "GE; groupe",
        "unitePurgeeUniteLegale": False,
        "sigleUniteLegale": "l'entreprise \"ACME\"",
        "periodesUniteLegale": [
            {"dateFin": None, "dateDebut": "2008-01-01",
             "denominationUniteLegale": "ACME ÉQUIPEMENTS", "changementDenomination": True},
            {"dateFin": "2007-12-31", "dateDebut": "1955-03-07",
             "denominationUniteLegale": "ACME", "changementDenomination": False},
        ],
    },
}
ENDED = {
    "uniteLegale": {
        "siren": "732829320",
        "periodesUniteLegale": [
            {"dateFin": "2019-12-31", "dateDebut": "2001-01-01", "etatAdministratifUniteLegale": "C"},
        ],
    },
}
ESTABLISHMENT = {
    "header": {"statut": 200},
    "etablissement": {
        "siren": "552100554",
        "nic": "00013",
        "siret": "55210055400013",
        "complementAdresseEtablissement": "ancienne valeur",
        "uniteLegale": {"denominationUniteLegale": "ACME ÉQUIPEMENTS"},
        "etablissementSiege": True,
        "adresse2Etablissement": {"numeroVoie2Etablissement": None},
        "periodesEtablissement": [
            {"dateFin": "2010-01-01", "dateDebut": "2000-01-01"},
            {"dateDebut": "2010-01-02", "enseigne1Etablissement": "ACME"},
        ],
        "adresseEtablissement": {
            "complementAdresseEtablissement": "BAT A",
            "numeroVoieEtablissement": "12",
            "libelleVoieEtablissement": "RUE DES LILAS",
            "codePostalEtablissement": "75011",
        },
        "dateDernierTraitementEtablissement": "2024-03-01T10:00:00",
    },
}
PDF = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"

ATTACHMENTS = {
    "552100554": {
        "bilans": [
            {"id": "b1", "dateCloture": "2022-12-31", "typeBilan": "C", "dateDepot": "2023-05-02"},
            {"id": "b500", "dateCloture": "2021-12-31", "typeBilan": "C", "dateDepot": "2022-05-02"},
        ],
        "bilansSaisis": [
            {"id": "s1", "date_cloture": "2022-12-31", "dateDepot": "2023-05-02",
             "bilanSaisi": {"bilan": {"codeTypeBilan": "C"}}},
            {"id": "s2", "date_cloture": "2020-12-31", "dateDepot": "2021-05-02",
             "bilanSaisi": {"bilan": {"codeTypeBilan": "S"}}},
        ],
        "actes": [
            {"id": "a1", "dateDepot": "2019-06-30", "typeRdd": [{"typeActe": "Statuts mis à jour"}]},
            {"id": "a2", "dateDepot": "2018-01-15", "typeRdd": []},
            {"id": "a404", "dateDepot": "2017-01-15"},
        ],
    },
    "443061841": {},
    # A document whose answer never ends, then a keyed-in one with numbers wider than 64 bits.
    "999999998": {
        "bilans": [{"id": "sansfin", "dateCloture": "2022-12-31", "typeBilan": "C",
                    "dateDepot": "2023-05-02"}],
        "bilansSaisis": [{"id": "grand", "date_cloture": "2022-12-31", "dateDepot": "2023-05-02",
                          "bilanSaisi": {"bilan": {"codeTypeBilan": "C"}}}],
    },
    "542065479": {"bilans": [
        {"id": "b1", "dateCloture": "2022-12-31", "typeBilan": "C", "dateDepot": "2023-05-02"},
        {"id": "b2", "dateCloture": "2021-12-31", "dateDepot": "2022-05-02"},
        {"id": "b3", "dateCloture": "2020-12-31", "typeBilan": "C", "dateDepot": "2021-05-02"},
    ]},
}
WIDE = {
    "uniteLegale": {
        "siren": "888888880",
        "capital": 12345678901234567890123,
        "dette": -98765432109876543210,
        "series": [123456789012345678901234, 1.5, 7],
        "petit": 5,
    },
}
WIDE_SAISI = (b'{"bilanSaisi": {"bilan": {"total": 123456789012345678901234567890, '
              b'"taux": 0.25, "lignes": [-98765432109876543210, 3]}}}')
SAISI = {"bilanSaisi": {"bilan": {"identite": {"denomination": "ACME ÉQUIPEMENTS", "ville": "Sète"},
                                  "detail": {"pages": [{"numero": 1, "montant": 12.5}]}}},
         "zeta": None, "alpha": True}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        with LOG_LOCK, open(LOG_FILE, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": dict(self.headers.items()),
                                  "body": body.decode("utf-8", "replace")}) + "\n")

    def answer(self, status, body=b"", ctype="application/json", reason=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
        elif isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status, reason)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def endless(self, ctype="application/octet-stream"):
        # A broken proxy's answer: no length and no end. It stops when the client hangs up, or
        # after 4 GiB at most.
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"x" * 65536
        try:
            for _ in range(65536):
                self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
        except (OSError, ssl.SSLError):
            pass
        self.close_connection = True

    def sized(self, size, chunked):
        # `size` bytes, with a length or in pieces.
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        left = size
        try:
            while left:
                n = min(left, 1 << 20)
                piece = b"y" * n
                self.wfile.write(b"%x\r\n" % n + piece + b"\r\n" if chunked else piece)
                left -= n
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except (OSError, ssl.SSLError):
            self.close_connection = True

    def do_GET(self):
        self.record(b"")
        p = self.path
        auth = self.headers.get("Authorization", "")
        if p == "/sans-fin":
            return self.endless()
        if p.startswith("/octets/"):
            _, _, size, how = p.split("/")
            return self.sized(int(size), how == "morceaux")
        if p == "/lent":
            time.sleep(30)
            return self.answer(200, b"{}")
        if p.startswith("/entreprises/sirene/V3.11/"):
            if auth != "Bearer " + INSEE_TOKEN:
                return self.answer(401, {"fault": "jeton"})
            kind, number = p.split("/")[-2:]
            table = {("siren", "552100554"): COMPANY, ("siren", "732829320"): ENDED,
                     ("siret", "55210055400013"): ESTABLISHMENT}
            if number == "999999998":
                return self.endless("application/json")
            if number == "888888880":
                return self.answer(200, json.dumps(WIDE).encode())
            if (kind, number) in table:
                return self.answer(200, table[(kind, number)])
            if number == "542065479":
                return self.answer(500, {"fault": "panne"})
            if number == "443061841":
                return self.answer(200, b"<html>pas du JSON</html>", "text/html")
            return self.answer(404, {"header": {"statut": 404}})
        if p.startswith("/identification/pdf/"):
            siret = p.rsplit("/", 1)[1]
            if siret == "55210055400013":
                return self.answer(200, PDF, "application/pdf")
            if siret == "99999999999999":
                return self.endless("application/pdf")
            if siret == "99999999999998":
                return self.sized((1 << 20) + 1, False)
            if siret == "12345678900001":
                return self.answer(500, "Panne du service\r\nRéessayez plus tard",
                                   "text/plain; charset=utf-8")
            return self.answer(404, "Aucun établissement 'trouvé'", "text/plain; charset=utf-8")
        if p.startswith("/api/companies/"):
            if auth != "Bearer " + RNE_TOKEN:
                return self.answer(401, {"message": "jeton"})
            siren = p.split("/")[3]
            if siren == "888888880":
                return self.endless("application/json")
            if siren in ATTACHMENTS:
                return self.answer(200, ATTACHMENTS[siren])
            return self.answer(403, {"message": "interdit"})
        if p.startswith("/api/") and p.endswith("/download"):
            if auth != "Bearer " + RNE_TOKEN:
                return self.answer(401, {"message": "jeton"})
            kind, ident = p.split("/")[2:4]
            if ident == "b500":
                return self.answer(500, {"message": "panne"})
            if ident == "a404":
                return self.answer(404, {"message": "absent"})
            if ident == "sansfin":
                return self.endless("application/pdf")
            if kind == "bilansSaisis":
                if ident == "grand":
                    return self.answer(200, WIDE_SAISI)
                if ident == "s2":
                    return self.answer(200, b"{pas du json", "application/json")
                return self.answer(200, SAISI)
            return self.answer(200, PDF + ident.encode(), "application/pdf")
        return self.answer(404, b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        # The password is never logged, even here: tests check that it was sent, not its trace.
        self.record(body)
        if self.path == "/api/sso/login":
            try:
                creds = json.loads(body)
            except ValueError:
                return self.answer(400, {"message": "corps"})
            if creds == {"username": RNE_USER, "password": RNE_PASSWORD}:
                return self.answer(200, {"token": RNE_TOKEN, "user": {"id": 1}})
            return self.answer(401, {"message": "refus"})
        return self.answer(404, b"")


def tls_context():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(CERT, KEY)
    return ctx


def write_port(port):
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(PORT_FILE + ".tmp", PORT_FILE)


def leave_with_parent(parent=os.getppid()):
    # A test program that crashes never stops its servers; they stop when it is gone.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=leave_with_parent, daemon=True).start()

if MODE == "silent":
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    write_port(listener.getsockname()[1])
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)
else:
    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            sock, addr = super().get_request()
            try:
                return tls_context().wrap_socket(sock, server_side=True), addr
            except (ssl.SSLError, OSError):
                sock.close()
                raise

    server = Server(("127.0.0.1", 0), Handler)
    write_port(server.server_address[1])
    server.serve_forever()
