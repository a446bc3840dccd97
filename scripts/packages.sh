# Sourced by run.sh and test.sh: installs whatever Debian package is missing, as root.
RUN_PACKAGES=(g++ cmake ninja-build pkg-config libsqlite3-dev libgmp-dev libmpfr-dev libicu-dev nlohmann-json3-dev libtomlplusplus-dev libxlsxwriter-dev zlib1g-dev qt6-base-dev qt6-translations-l10n fonts-dejavu-core libvmime-dev libcurl4-openssl-dev libssl-dev ca-certificates unixodbc-dev odbc-mdbtools libeigen3-dev)
TEST_PACKAGES=(libgtest-dev python3 python3-openpyxl xvfb xauth python3-aiosmtpd python3-numpy openssl clang-14 libfuzzer-14-dev clang-format-14 dpkg-dev file desktop-file-utils man-db lintian)
# Benchmarks only (bench/, never CI): Google Benchmark, the pandas reference pipelines, and the
# plot of the load's time and memory against its size (bench/fec_scaling.sh).
BENCH_PACKAGES=(libbenchmark-dev python3-pandas python3-matplotlib)

ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installation des paquets manquants : ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update >&2
    $sudo apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
}

# ccache, where a developer has it, keeps rebuilds of several checkouts short; CI has none.
compiler_cache() {
    command -v ccache > /dev/null &&
        echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
    return 0
}

# Under CI every warning is an error; a developer's build only shows them, so that a newer compiler's
# first warning does not stop work in progress. Given each time, so that a CI run and a later
# developer's run in the same folder each get their own setting.
warnings_as_errors() {
    if [ -n "${CI:-}" ]; then echo -DORVANE_WERROR=ON; else echo -DORVANE_WERROR=OFF; fi
}

configure_build() {
    # shellcheck disable=SC2046
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(warnings_as_errors) \
        $(compiler_cache) "$@" >&2
}

# One checked build serves the sanitizers and the fuzzers: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer on the whole core, fuzzing coverage included, warnings as errors.
# Line tables are all the reports need, and cost less to build than full debug information.
# NDEBUG stays undefined, so that ORV_ASSERT checks our invariants under the tests and the
# fuzzers. Both scripts configure it alike, so that whichever runs second builds almost nothing.
configure_checked_build() {
    # shellcheck disable=SC2046
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON \
        -DORVANE_FUZZ=ON -DORVANE_WERROR=ON -DCMAKE_C_COMPILER=clang-14 \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only" $(compiler_cache) >&2
}

# ThreadSanitizer cannot share a build with AddressSanitizer: its own folder, clang, asserts on,
# for the one program whose code runs on several threads (the FEC loader).
configure_thread_checked_build() {
    # shellcheck disable=SC2046
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_THREAD_SANITIZE=ON \
        -DORVANE_WERROR=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" $(compiler_cache) >&2
}
