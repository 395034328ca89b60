# cmake -DMANIFEST=... -DSOURCE_DIR=... -DOUTPUT=... -P EmbedResources.cmake
file(STRINGS ${MANIFEST} _lines REGEX "^[^#]")
set(_body "")
set(_table "")
set(_index 0)
foreach(_line IN LISTS _lines)
    string(REGEX MATCH "^([^ ]+) +([0-9]+) +(.+)$" _m "${_line}")
    if(NOT _m)
        continue()
    endif()
    set(_type ${CMAKE_MATCH_1})
    set(_number ${CMAKE_MATCH_2})
    set(_file ${SOURCE_DIR}/${CMAKE_MATCH_3})
    file(READ ${_file} _hex HEX)
    string(LENGTH "${_hex}" _hexlen)
    math(EXPR _size "${_hexlen} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(APPEND _body "static const unsigned char r${_index}[] = {${_bytes}0};\n")
    string(APPEND _table "    {\"${_type}\", ${_number}, r${_index}, ${_size}},\n")
    math(EXPR _index "${_index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from resources/resources.txt; do not edit.
#include \"Common/DataLib/Resources.h\"

#include <strings.h>

namespace {
${_body}
struct Entry {
    const char* type;
    int number;
    const unsigned char* data;
    size_t size;
};
const Entry kEntries[] = {
${_table}    {nullptr, 0, nullptr, 0},
};
} // namespace

bool findResource(const char* type, int number, ResourceData& out) noexcept
{
    for (const Entry* e = kEntries; e->type; ++e) {
        if (e->number == number && strcasecmp(e->type, type) == 0) {
            out.data = e->data;
            out.size = e->size;
            return true;
        }
    }
    return false;
}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
