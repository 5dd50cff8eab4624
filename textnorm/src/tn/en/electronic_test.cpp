#include "textnorm/src/tn/en/electronic.h"

#include <gtest/gtest.h>

namespace electronic_test {
namespace {

TEST(Electronic, ReadsAddressesDomainsAndSlashJoinedWords) {
  const struct {
    const char* span;
    std::optional<std::string> spoken;
  } cases[] = {
      {"https://www.example.com/index.html",
       "HTTPS colon slash slash WWW dot example dot com slash index dot HTML"},
      {"ftp://files.example.com", "FTP colon slash slash files dot example dot com"},
      {"file:///tmp/x", "file colon slash slash slash tmp slash x"},
      {"www.example.com", "WWW dot example dot com"},
      {"www.example.com/", "WWW dot example dot com slash"},
      {"first.last@example.com", "first dot last at example dot com"},
      {"support@cuda.example.co.uk", "support at CUDA dot example dot co dot UK"},
      {"a@example.xyz", "a at example dot XYZ"},
      {"first+news@example.com", "first plus news at example dot com"},
      {"a@@b.com", std::nullopt},
      {"a@b@c.com", std::nullopt},
      {"example.org", "example dot org"},
      {"example.de", "example dot DE"},
      {"example.xyz", "example dot xyz"},
      {"cuda.example.net", "cuda dot example dot net"},
      {"example.com/", "example dot com slash "},
      {"photo.jpg", "photo dot jpeg"},
      {"index.html", "index dot html"},
      {"my-file_v2.txt", "my dash file underscore v two dot txt"},
      {"www.nvidiadeveloper.example", "WWW dot NVIDIA developer dot example"},
      {"www.drivesimx.example", "WWW dot drivesimx dot example"},
      {"nvidiadeveloper.net", "nvidiadeveloper dot net"},
      {"www.example.com/us", "WWW dot example dot com slash US"},
      {"192.168.0.1", "one nine two dot one six eight dot zero dot one"},
      {"999.1.1.1", "nine nine nine dot one dot one dot one"},
      {"http://192.168.0.1:8080/",
       "HTTP colon slash slash one nine two dot one six eight dot zero dot one colon eight zero "
       "eight zero slash"},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1234.1.1.1", std::nullopt},
      {"Yes/No", "yes slash no"},
      {"input/output/error", "input slash output slash error"},
      {"and/or", std::nullopt},
      {"AND/OR", std::nullopt},
      {"and / or", "and slash or"},
      {"yes / no", "yes slash no"},
      {"a//b", std::nullopt},
      {"12/25", std::nullopt},
      // A letter outside ASCII stays in its word.
      {"café.com", "café dot com"},
      {"C3PO", std::nullopt},
      {"-example.com", std::nullopt},
      {"example.com.", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(textnorm::tn_electronic(c.span), c.spoken) << c.span;
}

}  // namespace
}  // namespace electronic_test
