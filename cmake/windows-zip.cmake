# Puts the files together under STAGE, strips them and packs the folder into ZIP.
# Called by the windows_zip target with STRIP, STAGE, ZIP, EXE, LIBS (|-separated), PLATFORMS
# and STYLES.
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
get_filename_component(parent ${STAGE} DIRECTORY)
get_filename_component(name ${STAGE} NAME)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${name}
    WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
