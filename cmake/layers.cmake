# The house's layers, enforced by the build. Each library gets an include root of its own in
# the build directory that holds only the headers of its own folder, under the folder's path
# (build/include/<library>/formats/voc.h -> formats/voc.h). A source sees a header only when its
# library links the library that owns it, so an include that runs up or across the layers
# fails to build. Two libraries that share a folder name their own headers (HEADERS).
function(layer_library name)
    cmake_parse_arguments(arg "" "FOLDER" "SOURCES;HEADERS;LINKS;PRIVATE_LINKS" ${ARGN})
    set(root ${PROJECT_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${arg_FOLDER})
    if(arg_HEADERS)
        list(TRANSFORM arg_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/ OUTPUT_VARIABLE headers)
    else()
        file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.h)
    endif()
    foreach(header IN LISTS headers)
        get_filename_component(file_name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${arg_FOLDER}/${file_name} SYMBOLIC)
    endforeach()
    if(arg_SOURCES)
        add_library(${name} STATIC ${arg_SOURCES})
        target_include_directories(${name} PUBLIC ${root})
        target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${root})
        target_link_libraries(${name} INTERFACE ${arg_LINKS})
    endif()
endfunction()
