#!/bin/sh
# Sets up a Debian 12 machine for Kestrova Pro, builds it, and then either
# starts the program ("run") or runs every test ("test").
#   BUILD_DIR   build folder (default: build)
#   SANITIZE=1  build with AddressSanitizer and UndefinedBehaviorSanitizer
#   BUILD_TYPE  CMake build type (default: RelWithDebInfo)
#   CMAKE_ARGS  further arguments for CMake's configure step
set -eu
cd "$(dirname "$0")"
action=${1:-run}
[ $# -gt 0 ] && shift
BUILD_DIR=${BUILD_DIR:-build}
SANITIZE=${SANITIZE:-0}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
CMAKE_ARGS=${CMAKE_ARGS:-}

PACKAGES="cmake ninja-build g++ pkg-config zlib1g-dev libexpat1-dev libssl-dev libicu-dev \
libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-multimedia-dev libgl-dev \
libjbig-dev qt6-image-formats-plugins libsodium-dev libargon2-dev libzxcvbn-dev nlohmann-json3-dev \
qt6-svg-dev qt6-translations-l10n desktop-file-utils appstream dbus xvfb libxss-dev libx11-dev \
dpkg-dev groff-base bash-completion zsh"

# shellcheck disable=SC2086 # the list of packages
tools/ensure-packages.sh $PACKAGES

sanitize=OFF
[ "$SANITIZE" = 1 ] && sanitize=ON
# shellcheck disable=SC2086 # CMAKE_ARGS is a list of arguments
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DKESTROVA_SANITIZE=$sanitize $CMAKE_ARGS
cmake --build "$BUILD_DIR"

case "$action" in
run)
    exec "$BUILD_DIR/app/kestrova" "$@"
    ;;
test)
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
    ;;
*)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
