# Run after protoc: takes out of each generated .pb.cc the static object that adds the file's
# descriptors to the generated pool before main. Files are then added when first used (any
# descriptor(), GetMetadata() or AssignDescriptors() of the file or a file importing it), so a run
# that only parses and serialises messages never pays for indexing the whole schema.
#
#   cmake "-DFILES=a.pb.cc|b.pb.cc" -P lazy_descriptor_files.cmake
#
# Fails when a file does not hold exactly one such object: a protoc that writes them differently
# must be looked at, not silently let through.
string(REPLACE "|" ";" files "${FILES}")
foreach(file ${files})
  file(READ ${file} text)
  string(REGEX MATCHALL "\n[A-Z0-9_]* *static ::_pbi::AddDescriptorsRunner [A-Za-z0-9_]+\\(" runners "${text}")
  list(LENGTH runners count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${file}: expected one AddDescriptorsRunner, found ${count}")
  endif()
  string(REGEX REPLACE "\n[A-Z0-9_]* *static ::_pbi::AddDescriptorsRunner [A-Za-z0-9_]+\\([^\n]*\\);\n" "\n" text "${text}")
  file(WRITE ${file} "${text}")
endforeach()
