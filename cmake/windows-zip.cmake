# Puts the files together under STAGE, strips them and packs the folder into ZIP.
# Called by the windows_zip target with STRIP, STAGE, ZIP, EXE, LIBS (|-separated), PLATFORMS,
# STYLES, LICENSE, NOTICES, README, QT_VERSION, QT_SOURCE_VERSION and RUNTIME_SOURCES
# ("name version", |-separated).
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/platforms ${STAGE}/styles)
string(REPLACE "|" ";" LIBS "${LIBS}")
file(COPY ${EXE} ${LIBS} DESTINATION ${STAGE})
file(COPY ${PLATFORMS} DESTINATION ${STAGE}/platforms)
file(COPY ${STYLES} DESTINATION ${STAGE}/styles)
file(GLOB_RECURSE binaries ${STAGE}/*.exe ${STAGE}/*.dll)
foreach(binary ${binaries})
    execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# The texts as .txt, which Windows opens with a double click, in UTF-8 with a byte-order mark and
# CR LF, so that every Notepad shows them as they are (before Windows 10 1809 it took a text
# without the mark for the system's code page, and LF for no line end).
string(ASCII 239 187 191 byte_order_mark)
function(write_windows_text name text)
    string(FIND "${text}" "${byte_order_mark}" at)
    if(at EQUAL 0)
        string(SUBSTRING "${text}" 3 -1 text)
    endif()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${STAGE}/${name} "${byte_order_mark}${text}")
endfunction()
file(READ ${LICENSE} license)
write_windows_text(LICENSE.txt "${license}")
# The notices end with the exact source this zip's Qt was built from.
file(READ ${NOTICES} notices)
string(REPLACE "+" "%2B" quoted_version "${QT_SOURCE_VERSION}")
string(APPEND notices "
This copy
---------

The Qt ${QT_VERSION} libraries of this zip are built from Debian's qt6-base ${QT_SOURCE_VERSION}:
apt-get source qt6-base=${QT_SOURCE_VERSION}, or
https://snapshot.debian.org/package/qt6-base/${quoted_version}/

The compiler's runtime libraries of this zip come from these Debian source packages:
")
string(REPLACE "|" ";" RUNTIME_SOURCES "${RUNTIME_SOURCES}")
foreach(source ${RUNTIME_SOURCES})
    string(REPLACE " " ";" parts "${source}")
    list(GET parts 0 package)
    list(GET parts 1 version)
    string(REPLACE "+" "%2B" quoted "${version}")
    string(APPEND notices "- ${package} ${version}: apt-get source ${package}=${version}, or
  https://snapshot.debian.org/package/${package}/${quoted}/
")
endforeach()
write_windows_text(THIRD-PARTY-NOTICES.txt "${notices}")
file(READ ${README} readme)
write_windows_text(README-ru.txt "${readme}")
get_filename_component(parent ${STAGE} DIRECTORY)
get_filename_component(name ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${name}
    WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
