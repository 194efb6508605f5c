# Sourced by the other scripts: installs the Debian packages a step needs,
# only those that are missing, with sudo when not root.

kelvo_install() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    if [ -z "${KELVO_APT_UPDATED:-}" ]; then
        $sudo apt-get update -qq
        export KELVO_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running the program needs (libqt6sql6-sqlite: the usage
# history's database driver).
KELVO_BUILD_DEPS=(build-essential cmake qt6-base-dev qt6-svg-dev libqt6svg6
                  qt6-qpa-plugins libqt6sql6-sqlite libgl-dev libbenchmark-dev)

# What the test suite needs besides: a cross compiler and Wine for the test of
# the Windows snapshot code, ip(8) for the live tests' network namespaces.
KELVO_TEST_DEPS=(g++-mingw-w64-x86-64 wine64 iproute2)

kelvo_jobs() { nproc 2>/dev/null || echo 2; }
