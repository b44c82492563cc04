# build/windows/Songshift-<version>-win64.zip: the program and everything it needs to start
# from the folder it is unpacked into, stripped: Qt's libraries, the Windows platform and style
# plugins, and the compiler's runtime libraries; with the licence, the notices of all of them and
# a short read-me in Russian. The installer below holds the same folder.
set(SONGSHIFT_ZIP ${CMAKE_BINARY_DIR}/Songshift-${PROJECT_VERSION}-win64.zip)
# The folder the zip holds, put together here.
set(SONGSHIFT_ZIP_FOLDER ${CMAKE_BINARY_DIR}/zip/Songshift-${PROJECT_VERSION}-win64)

find_program(MINGW_STRIP ${MINGW_TRIPLE}-strip REQUIRED)
set(runtime_dlls)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The compiler's runtime library ${dll} is not there")
    endif()
    list(APPEND runtime_dlls ${path})
endforeach()
# So that tests find them too when they run under Wine.
list(GET runtime_dlls 0 first_runtime_dll)
get_filename_component(SONGSHIFT_MINGW_RUNTIME_DIR ${first_runtime_dll} DIRECTORY)
list(GET runtime_dlls 2 pthread_dll)
get_filename_component(SONGSHIFT_MINGW_PTHREAD_DIR ${pthread_dll} DIRECTORY)

# The exact Debian source the Windows Qt was built from, for the zip's notices: recorded by
# scripts/windows-qt.sh, or, for a Qt it built before it kept that record, the version of the host
# tools it builds against, which it takes its source from.
get_filename_component(qt_prefix ${Qt6_DIR}/../../.. ABSOLUTE)
if(EXISTS ${qt_prefix}/debian-source-version)
    file(STRINGS ${qt_prefix}/debian-source-version qt_source_version LIMIT_COUNT 1)
else()
    execute_process(COMMAND dpkg-query -W -f=\${Version} qt6-base-dev-tools
        OUTPUT_VARIABLE qt_source_version OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endif()

# The Debian source packages of the runtime libraries, for the same notices: "name version", each
# library once.
set(runtime_sources)
foreach(dll ${runtime_dlls})
    get_filename_component(real ${dll} REALPATH)
    execute_process(COMMAND dpkg-query -S ${real}
        OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "No Debian package holds the runtime library ${real}")
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND dpkg-query -W -f=\${source:Package}\ \${source:Version} ${owner}
        OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND runtime_sources "${source}")
endforeach()
list(REMOVE_DUPLICATES runtime_sources)
string(REPLACE ";" "|" runtime_sources "${runtime_sources}")

# The short Russian read-me, in UTF-8 with a byte-order mark and CR LF, so that Notepad shows it.
set(readme ${CMAKE_BINARY_DIR}/generated/README-ru.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README-ru.txt.in ${readme} @ONLY)

set(libs $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> ${runtime_dlls})
string(REPLACE ";" "|" libs "${libs}")
add_custom_command(OUTPUT ${SONGSHIFT_ZIP}
    COMMAND ${CMAKE_COMMAND}
        -DSTRIP=${MINGW_STRIP}
        -DSTAGE=${SONGSHIFT_ZIP_FOLDER}
        -DZIP=${SONGSHIFT_ZIP}
        -DEXE=$<TARGET_FILE:songshift>
        -DLIBS=${libs}
        -DPLATFORMS=$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
        -DSTYLES=$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
        -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
        -DNOTICES=${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES
        -DREADME=${readme}
        -DQT_VERSION=${Qt6_VERSION}
        -DQT_SOURCE_VERSION=${qt_source_version}
        -DRUNTIME_SOURCES=${runtime_sources}
        -P ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
    DEPENDS songshift ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
        ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES ${readme}
    COMMENT "Packing ${SONGSHIFT_ZIP}"
    VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${SONGSHIFT_ZIP})

# build/windows/Songshift-<version>-setup.exe: the same folder as an installer, made with
# Debian's NSIS.
find_program(MAKENSIS makensis REQUIRED)
set(SONGSHIFT_SETUP ${CMAKE_BINARY_DIR}/Songshift-${PROJECT_VERSION}-setup.exe)
add_custom_command(OUTPUT ${SONGSHIFT_SETUP}
    COMMAND ${CMAKE_COMMAND}
        -DMAKENSIS=${MAKENSIS}
        -DNSI=${PROJECT_SOURCE_DIR}/packaging/windows/songshift.nsi
        -DSTAGE=${SONGSHIFT_ZIP_FOLDER}
        -DVERSION=${PROJECT_VERSION}
        -DICON=${PROJECT_SOURCE_DIR}/resources/songshift.ico
        -DWORK=${CMAKE_BINARY_DIR}/installer
        -DOUTFILE=${SONGSHIFT_SETUP}
        -P ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake
    DEPENDS ${SONGSHIFT_ZIP} ${PROJECT_SOURCE_DIR}/packaging/windows/songshift.nsi
        ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake
        ${PROJECT_SOURCE_DIR}/resources/songshift.ico
    COMMENT "Building ${SONGSHIFT_SETUP}"
    VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${SONGSHIFT_SETUP})
