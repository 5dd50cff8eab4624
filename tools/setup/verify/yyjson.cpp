#include <yyjson.h>

#include <cstdio>
#include <cstring>

int main() {
  const char* text = R"({"answer":42})";
  yyjson_doc* doc = yyjson_read(text, std::strlen(text), 0);
  if (!doc) return 1;
  const bool ok = yyjson_get_int(yyjson_obj_get(yyjson_doc_get_root(doc), "answer")) == 42;
  yyjson_doc_free(doc);
  std::printf("yyjson %s\n", YYJSON_VERSION_STRING);
  return ok ? 0 : 1;
}
