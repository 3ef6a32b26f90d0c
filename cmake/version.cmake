# The release both programs report: the project's version, put into a generated header so that
# --version and the Debian package read the same number.
configure_file(${CMAKE_CURRENT_LIST_DIR}/release.h.in ${CMAKE_BINARY_DIR}/generated/release.h @ONLY)
add_library(release_header INTERFACE)
target_include_directories(release_header INTERFACE ${CMAKE_BINARY_DIR}/generated)
