# The 21 "PDF" edge templates, drawn by tools/templategen at build time and embedded.
set(QUILFEN_TEMPLATE_IDS 141 153 155 157 159 160 161 162 163 164 165 166 167 150 169 168 151 152 154 156 158)
set(template_dir ${CMAKE_CURRENT_BINARY_DIR}/templates)
set(template_files)
foreach(id ${QUILFEN_TEMPLATE_IDS})
  list(APPEND template_files ${template_dir}/template_${id}.pdf)
endforeach()
add_custom_command(
  OUTPUT ${template_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${template_dir}
  COMMAND templategen ${template_dir}
  DEPENDS templategen
  COMMENT "Drawing the edge templates"
  VERBATIM)
add_custom_target(templates_generated DEPENDS ${template_files})

add_library(resources_templates OBJECT)
foreach(id ${QUILFEN_TEMPLATE_IDS})
  quilfen_add_resource(resources_templates TYPE PDF ID ${id} FILE ${template_dir}/template_${id}.pdf
                       DEPENDS templates_generated)
endforeach()
target_link_libraries(resources_templates PUBLIC platform_win)
