# Installation and the Debian package of the three converters.
#
# `cmake --install <build>` puts sonblok, sonriff and sonconv into <prefix>/bin and their
# manual pages, compressed, into <prefix>/share/man/man1; `cpack` in the build directory makes one Debian
# package that holds all three (the test-signal generators and the tests are not installed).

include(GNUInstallDirs)

install(TARGETS sonblok sonriff sonconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages are installed compressed with `gzip -9n` (no name, no time stamp, so the
# package is the same from build to build), as Debian's policy asks; man reads them so.
find_program(SONCONV_GZIP gzip REQUIRED)
set(SONCONV_MAN_PAGES)
foreach(page IN ITEMS sonblok sonriff sonconv)
    set(copy ${PROJECT_BINARY_DIR}/man/${page}.1)
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${page}.1 ${copy}
        COMMAND ${SONCONV_GZIP} -9nkf ${copy}
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
        VERBATIM)
    list(APPEND SONCONV_MAN_PAGES ${copy}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${SONCONV_MAN_PAGES})
install(FILES ${SONCONV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sonconv developers")
set(CPACK_PACKAGE_CONTACT "sonconv developers <sonconv@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converters between RIFF WAVE files and VOC voice files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The extended description; the control file's Description field puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "sonblok turns RIFF WAVE files (8-bit and 16-bit PCM, A-law, mu-law, ADPCM) into
block-structured VOC voice files in the new (1.20) or the old (1.10) layout and can
reduce 16-bit PCM to 8-bit PCM at half the rate through a half-band filter.
sonriff turns VOC files into 8-bit or 16-bit PCM WAVE files at 11025, 22050 or
44100 Hz, mono or stereo. Both take drive-letter names (C:) and wildcards.
sonconv is a Unix command for the same two formats: standard input and output,
GNU options, messages on standard error and exit statuses 0, 1 and 2; it
decodes every coding a VOC file can hold (PCM, A-law, mu-law and the ADPCMs),
plays loops and silence, reads extensible, float and pipe-written WAVE files,
and lists the blocks and chunks of a file as text or JSON (--info).")

# The programs need only the C and C++ runtime libraries. dpkg-shlibdeps finds their exact
# versions where it is installed; without it the package names them itself.
find_program(SONCONV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SONCONV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), libsoxr0 (>= 0.1.3)")
endif()

include(CPack)
