# lazy_library(TARGET NAME FUNCTION...): TARGET gets its own definitions of the FUNCTIONs of the
# shared library libNAME, which open the library at the first call of any of them and then jump
# straight to it. With --as-needed the program then no longer lists the library, so
# a command that never calls it does not pay for loading it and what it depends on. x86-64
# only: each function is a jump through a table entry that first points at a resolver, which
# saves the argument registers, asks spoolar_lazy_resolve() (LazyLibraries.cpp) for the
# address, and goes on to it with the registers as they were.
function(lazy_library target tag)
  find_library(lazy_${tag}_path NAMES ${tag} REQUIRED)
  execute_process(COMMAND readelf -d ${lazy_${tag}_path} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([a-zA-Z0-9._+-]+)\\]")
    message(STATUS "${tag}: no soname found, linked as usual")
    return()
  endif()
  set(soname ${CMAKE_MATCH_1})
  set(asm "\t.text\n")
  set(i 0)
  foreach(name ${ARGN})
    math(EXPR offset "${i} * 8")
    string(APPEND asm
      "\t.globl ${name}\n\t.hidden ${name}\n\t.type ${name}, @function\n${name}:\n"
      "\tjmp *.Ltable+${offset}(%rip)\n"
      ".Lresolve${i}:\n\tmovl \$${i}, %r11d\n\tjmp .Lresolve\n")
    math(EXPR i "${i} + 1")
  endforeach()
  # The resolver: argument registers (and %rax, the vector count of a variadic call) kept on
  # a stack aligned to 16 bytes for the call.
  string(APPEND asm
    ".Lresolve:\n"
    "\tpushq %rdi\n\tpushq %rsi\n\tpushq %rdx\n\tpushq %rcx\n"
    "\tpushq %r8\n\tpushq %r9\n\tpushq %rax\n\tpushq %r11\n"
    "\tsubq \$136, %rsp\n")
  foreach(x RANGE 7)
    math(EXPR at "${x} * 16")
    string(APPEND asm "\tmovdqu %xmm${x}, ${at}(%rsp)\n")
  endforeach()
  string(APPEND asm
    "\tleaq .Llibrary(%rip), %rdi\n\tmovq %r11, %rsi\n"
    "\tcall spoolar_lazy_resolve@PLT\n"
    "\tmovq %rax, 136(%rsp)\n")
  foreach(x RANGE 7)
    math(EXPR at "${x} * 16")
    string(APPEND asm "\tmovdqu ${at}(%rsp), %xmm${x}\n")
  endforeach()
  string(APPEND asm
    "\taddq \$136, %rsp\n"
    "\tpopq %r11\n\tpopq %rax\n\tpopq %r9\n\tpopq %r8\n"
    "\tpopq %rcx\n\tpopq %rdx\n\tpopq %rsi\n\tpopq %rdi\n"
    "\tjmp *%r11\n")
  # The table (first the resolver entries), the names, and the library record.
  string(APPEND asm "\t.data\n\t.balign 8\n.Ltable:\n")
  set(i 0)
  foreach(name ${ARGN})
    string(APPEND asm "\t.quad .Lresolve${i}\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm ".Lnames:\n")
  set(i 0)
  foreach(name ${ARGN})
    string(APPEND asm "\t.quad .Lname${i}\n")
    math(EXPR i "${i} + 1")
  endforeach()
  list(LENGTH ARGN count)
  string(APPEND asm
    ".Llibrary:\n\t.quad .Lsoname\n\t.quad ${count}\n\t.quad .Lnames\n\t.quad .Ltable\n"
    "\t.quad 0\n\t.section .rodata\n.Lsoname:\n\t.asciz \"${soname}\"\n")
  set(i 0)
  foreach(name ${ARGN})
    string(APPEND asm ".Lname${i}:\n\t.asciz \"${name}\"\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm "\t.section .note.GNU-stack,\"\",@progbits\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/lazy_${tag}.s)
  file(GENERATE OUTPUT ${file} CONTENT "${asm}")
  target_sources(${target} PRIVATE ${file} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LazyLibraries.cpp)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE -Wl,--as-needed)
endfunction()
