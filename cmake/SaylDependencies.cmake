# Every external library, found once, as an imported target the modules link.
# The application framework comes in only where a module asks for it (app/ and the
# Qt-backed platform layers); the engines never see it.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Network DBus Multimedia Test)
# Qt's test library hands every file that links it the clone's source and build folders, for
# QTEST_MAIN and QFINDTESTDATA; our tests run under GoogleTest and use neither. Those two paths
# would make every such file miss the compiler cache in another clone.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(ZLIB REQUIRED)
find_package(X11 REQUIRED)

pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
pkg_check_modules(EVDEV REQUIRED IMPORTED_TARGET libevdev)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(SENTENCEPIECE REQUIRED IMPORTED_TARGET sentencepiece)

# yyjson and ONNX Runtime are installed by tools/setup.sh (see there for where they come from).
find_path(YYJSON_INCLUDE_DIR yyjson.h REQUIRED)
find_library(YYJSON_LIBRARY yyjson REQUIRED)
add_library(yyjson::yyjson UNKNOWN IMPORTED)
set_target_properties(yyjson::yyjson PROPERTIES
  IMPORTED_LOCATION "${YYJSON_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${YYJSON_INCLUDE_DIR}")

find_path(ONNXRUNTIME_INCLUDE_DIR onnxruntime_cxx_api.h PATH_SUFFIXES onnxruntime
  HINTS /usr/local/include REQUIRED)
find_library(ONNXRUNTIME_LIBRARY NAMES onnxruntime libonnxruntime.so.1 HINTS /usr/local/lib REQUIRED)
add_library(onnxruntime::onnxruntime UNKNOWN IMPORTED)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ONNXRUNTIME_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_INCLUDE_DIR}")

# OpenFst ships neither a CMake package nor a pkg-config file. Its 1.7 headers use allocator
# members that C++20 removed, so the sources that include them build as C++17.
find_path(FST_INCLUDE_DIR fst/fstlib.h REQUIRED)
find_library(FST_LIBRARY fst REQUIRED)
add_library(openfst::fst UNKNOWN IMPORTED)
set_target_properties(openfst::fst PROPERTIES
  IMPORTED_LOCATION "${FST_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${FST_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
