# The per-user installers of the softphone: the installer program with the softphone's files packed behind it,
# and its signature under the build's test key. The build makes one of its own version and one of the next
# version, which the upgrade tests and the demo offer as the upgrade.
set(QUORVANE_INSTALLER_DIR ${PROJECT_BINARY_DIR}/upgrade CACHE INTERNAL "")

function(quorvane_installer program version)
    set(output ${QUORVANE_INSTALLER_DIR}/quorvane-${version}.run)
    # The programs and libraries go in without their debugging information.
    set(files ${QUORVANE_INSTALLER_DIR}/files-${version})
    set(strip_commands)
    set(entries)
    foreach(pair quorvane:${program} Launcher:Launcher libquorvane-engine.so:quorvane-engine
                 libquorvane-sounds.so:quorvane-sounds libquorvane-mixer.so:quorvane-mixer)
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 name)
        list(GET pair 1 target)
        list(APPEND strip_commands COMMAND ${CMAKE_STRIP} --strip-debug -o ${files}/${name} $<TARGET_FILE:${target}>)
        list(APPEND entries program/${name}=${files}/${name})
    endforeach()
    list(APPEND entries
        applications/quorvane.desktop=${PROJECT_SOURCE_DIR}/deploy/quorvane.desktop
        icons/hicolor/scalable/apps/quorvane.svg=${PROJECT_SOURCE_DIR}/assets/icon.svg)
    foreach(stand_in ${QUORVANE_STAND_IN_FILES})
        get_filename_component(name ${stand_in} NAME)
        list(APPEND entries program/engine-stand-ins/${name}=${stand_in})
    endforeach()
    foreach(sound ${QUORVANE_SOUND_FILES})
        get_filename_component(name ${sound} NAME)
        list(APPEND entries program/wav/${name}=${sound})
    endforeach()
    add_custom_command(OUTPUT ${output} ${output}.sig
        COMMAND ${CMAKE_COMMAND} -E make_directory ${files}
        ${strip_commands}
        COMMAND quorvane-pack --stub $<TARGET_FILE:quorvane-installer-stub> --version ${version} --output ${output}
                ${entries}
        COMMAND quorvane-sign sign ${QUORVANE_SIGNING_KEY} ${output} ${version}
        DEPENDS ${program} Launcher quorvane-engine quorvane-engine-stand-ins quorvane-sounds quorvane-mixer
                quorvane-sound-files quorvane-installer-stub quorvane-pack quorvane-sign test_deployment
                ${PROJECT_SOURCE_DIR}/deploy/quorvane.desktop ${PROJECT_SOURCE_DIR}/assets/icon.svg
        COMMENT "Packing and signing the installer of Quorvane ${version}")
    add_custom_target(installer-${version} ALL DEPENDS ${output})
endfunction()

quorvane_installer(quorvane ${PROJECT_VERSION})
if(NOT QUORVANE_NEXT_VERSION STREQUAL PROJECT_VERSION)
    quorvane_installer(quorvane-next ${QUORVANE_NEXT_VERSION})
endif()
