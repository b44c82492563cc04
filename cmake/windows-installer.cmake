# Builds the installer from the folder the zip holds: lists that folder's files for the
# installer and, in reverse, for the uninstaller, so that it removes exactly what was installed,
# and runs Debian's makensis on packaging/windows/songshift.nsi.
# Called by the windows_installer target with MAKENSIS, NSI, STAGE, VERSION, ICON, WORK and
# OUTFILE.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(uninstall "!macro UninstallFiles\n")
set(folders)
set(size 0)
set(current_folder "-")
foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    string(REPLACE "/" "\\" windows_file "${file}")
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(NOT folder STREQUAL current_folder)
        set(current_folder ${folder})
        if(folder STREQUAL "")
            string(APPEND install "    SetOutPath \"$INSTDIR\"\n")
        else()
            string(APPEND install "    SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
            # The folder and those it lies in.
            set(parent ${folder})
            while(NOT parent STREQUAL "")
                string(REPLACE "/" "\\" windows_parent "${parent}")
                list(APPEND folders ${windows_parent})
                get_filename_component(parent ${parent} DIRECTORY)
            endwhile()
        endif()
    endif()
    string(APPEND install "    File \"${STAGE}/${file}\"\n")
    string(APPEND uninstall "    Delete \"$INSTDIR\\${windows_file}\"\n")
    file(SIZE ${STAGE}/${file} bytes)
    math(EXPR size "${size} + ${bytes}")
endforeach()
# The deepest folders first.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder ${folders})
    string(APPEND uninstall "    RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install "    SetOutPath \"$INSTDIR\"\n!macroend\n")
string(APPEND uninstall "!macroend\n")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/files.nsh "${install}${uninstall}")
math(EXPR size_kb "(${size} + 1023) / 1024")

file(REMOVE ${OUTFILE})
execute_process(COMMAND ${MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8
        -DVERSION=${VERSION} -DSTAGE=${STAGE} -DFILES=${WORK}/files.nsh -DSIZE_KB=${size_kb}
        -DICON=${ICON} -DOUTFILE=${OUTFILE} ${NSI}
    COMMAND_ERROR_IS_FATAL ANY)
