# Links with gold where the toolchain has it: the tree links some fifty test programs against
# Qt and many static libraries, and gold does that about three times faster than the default
# linker. Without gold the default linker is used. The fuzz preset keeps the default linker:
# gold warns about every local symbol of clang's AddressSanitizer runtime.
option(SAYL_GOLD "Link with gold when the toolchain has it" ON)

if(SAYL_GOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" SAYL_HAVE_GOLD)
  if(SAYL_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()
