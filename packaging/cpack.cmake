# CPack settings for the Debian package: include this file from the top-level CMakeLists.txt
# right before include(CPack). The package holds exactly what `cmake --install` installs.
#
#   cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
#
# The programs in the package are stripped; their debug symbols stay in the build tree's
# binaries. (CPack's DEBUGINFO switch is set, but with this single-component package CMake
# 3.25 writes no separate -dbgsym package.)

set(CPACK_PACKAGE_NAME "padlark")
set(CPACK_PACKAGE_VENDOR "quillmere")
set(CPACK_PACKAGE_CONTACT "Padlark maintainers <padlark@quillmere.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use a Siri Remote's touch surface, buttons and microphone on a Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION "Padlark turns the remote's touch surface into taps, gestures, pointer motion \
and scrolling, binds its buttons to keys, clicks, media keys and shell commands, per application, and types \
what you say while the voice button is held. Posting input needs an X11 session.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "DEB")
# The programs have the installation prefix compiled in (the helper checks its clients against
# the program's path), so the package installs to the prefix the tree was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Padlark: a Debian package should be built with -DCMAKE_INSTALL_PREFIX=/usr (now ${CMAKE_INSTALL_PREFIX})")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies come from the binaries; these are the data and services used at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pocketsphinx-en-us, udev, pkexec | policykit-1, qt6-wayland")
# sphinxtrain and pocketsphinx carry the tools "Train your voice" runs; without them it says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "breeze-icon-theme | adwaita-icon-theme, pulseaudio | pipewire-pulse, sphinxtrain, pocketsphinx")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/prerm;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
