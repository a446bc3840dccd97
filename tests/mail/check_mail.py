"""Parses a saved raw message with Python's email package and prints what the tests check."""
import base64
import email
import email.policy
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
compat = email.message_from_bytes(raw)
out = {
    "header_order": [k for k in compat.keys()],
    "raw_to": compat.get("To"),
    "raw_cc": compat.get("Cc"),
    "raw_subject": compat.get("Subject"),
    "from": str(msg["From"]),
    "subject": str(msg["Subject"]),
    "to": str(msg["To"]) if msg["To"] is not None else None,
    "cc": str(msg["Cc"]) if msg["Cc"] is not None else None,
    "content_type": msg.get_content_type(),
    "parts": [],
}
for part in msg.iter_parts():
    out["parts"].append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "encoding": part.get("Content-Transfer-Encoding"),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "payload_b64": base64.b64encode(part.get_payload(decode=True)).decode(),
    })
print(json.dumps(out))
