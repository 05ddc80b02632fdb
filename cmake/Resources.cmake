# Built-in resources: each file is embedded with .incbin and registered under (type, id) at start-up.
# Targets that carry resources must be OBJECT libraries (or executables) so that the
# registrations are never dropped by the linker.
#
#   quilfen_add_resource(<target> TYPE <type> ID <number-or-name> FILE <path> [DEPENDS <target>])
function(quilfen_add_resource target)
  cmake_parse_arguments(R "" "TYPE;ID;FILE;DEPENDS" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "qres_${R_TYPE}_${R_ID}" sym)
  if(R_ID MATCHES "^[0-9]+$")
    set(idexpr "${R_ID}")
  else()
    set(idexpr "\"${R_ID}\"")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/res/${sym}.cpp")
  file(REAL_PATH "${R_FILE}" abs BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated: embeds ${R_FILE}
#include \"platform/win/resources.h\"
__asm__(\".section .rodata\\n\"
        \".balign 16\\n\"
        \".hidden ${sym}\\n.globl ${sym}\\n${sym}:\\n\"
        \".incbin \\\"${abs}\\\"\\n\"
        \".hidden ${sym}_end\\n.globl ${sym}_end\\n${sym}_end:\\n\"
        \".byte 0\\n\"
        \".previous\\n\");
extern \"C\" const unsigned char ${sym}[];
extern \"C\" const unsigned char ${sym}_end[];
static const win::ResourceRegistrar ${sym}_reg(\"${R_TYPE}\", ${idexpr}, ${sym}, ${sym}_end);
" @ONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
  if(R_DEPENDS)
    add_dependencies(${target} ${R_DEPENDS})
  endif()
endfunction()
