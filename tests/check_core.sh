#!/bin/sh
# Fails when the core includes a hosted header or its objects reach for the
# heap, exceptions, RTTI or iostream.
src="$1"; lib="$2"; status=0
core_dirs="run cmdline workfiles walk child report"
for d in $core_dirs; do
  for f in "$src/$d"/*.h "$src/$d"/*.cpp; do
    [ -e "$f" ] || continue
    grep -H '#include <' "$f" | grep -v -E '#include <(cstddef|cstdint|climits|cstdarg|limits|type_traits|new)>' && status=1
  done
done
# A sanitized build's own runtime calls (__asan_stack_malloc_N and the like)
# are not the core's.
if nm -C --undefined-only "$lib" | grep -v -E ' __(asan|ubsan|lsan|sanitizer|sancov)_' | grep -E 'operator new|operator delete|malloc|calloc|realloc|__cxa_throw|__cxa_allocate_exception|typeinfo|std::__cxx11::basic_string|std::ios_base|std::basic_ostream'; then
  status=1
fi
[ $status -eq 0 ] && echo "core is freestanding"
exit $status
