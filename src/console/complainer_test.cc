#include "console/complainer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    text.push_back(static_cast<char>(c));
  return text;
}

// Into files, as scripts read the lines: each program's way with the file's
// name and what follows it, and standard output written out first.
TEST(ComplainerTest, EachProgramKeepsItsWayIntoAFile) {
  const std::string path = "dir/\x1B[2Jname.d88";
  const struct {
    const char* label;
    console::PathStyle style;
    const char* program;
    std::string what;
    std::string line;
  } cases[] = {
      {"echoed", console::PathStyle::kEchoed, "d88cut",
       "read error at offset 5: Input/output error",
       "d88cut: dir/\x1B[2Jname.d88: read error at offset 5: Input/output error\n"},
      {"echoed, what as it is", console::PathStyle::kEchoed, "d88cut", "in /tmp/\x07x",
       "d88cut: dir/\x1B[2Jname.d88: in /tmp/\x07x\n"},
      {"escaped", console::PathStyle::kEscaped, "d88info", "No such file or directory",
       "d88info: dir/\\x1B[2Jname.d88: No such file or directory\n"},
      {"escaped, what too", console::PathStyle::kEscaped, "d88info", "in /tmp/\x07x",
       "d88info: dir/\\x1B[2Jname.d88: in /tmp/\\x07x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    {
      console::TextOutput outText(out);
      console::TextOutput errText(err);
      outText.WriteNative("printed before\n");
      console::Complainer(c.program, outText, errText, c.style).Complain(path, c.what);
      // Standard output left unflushed by the program is out before the line.
      std::string written(64, '\0');
      std::rewind(out);
      written.resize(std::fread(written.data(), 1, written.size(), out));
      EXPECT_EQ(written, "printed before\n");
      errText.Finish();
    }
    EXPECT_EQ(Contents(err), c.line);
    std::fclose(out);
    std::fclose(err);
  }
}

// The program's words with pieces of the system's words in them: each
// program's line is the one the plain form writes of the same text.
TEST(ComplainerTest, AMessageWithPiecesIsThePlainLine) {
  const std::string path = "dir/\x1B[2Jname.d88";
  const std::string reason = "in /tmp/\x07x";
  for (const console::PathStyle style :
       {console::PathStyle::kEchoed, console::PathStyle::kEscaped}) {
    SCOPED_TRACE(style == console::PathStyle::kEchoed ? "echoed" : "escaped");
    std::string lines[2];
    for (int form = 0; form < 2; ++form) {
      std::FILE* out = std::tmpfile();
      std::FILE* err = std::tmpfile();
      ASSERT_NE(out, nullptr);
      ASSERT_NE(err, nullptr);
      {
        console::TextOutput outText(out);
        console::TextOutput errText(err);
        const console::Complainer complainer("prog", outText, errText, style);
        if (form == 0) {
          complainer.Complain(path, "read error at offset 5: " + reason);
        } else {
          complainer.Complain(path, "read error at offset %s: %s",
                              {console::TextOutput::Text("5"), complainer.Native(reason)});
        }
        errText.Finish();
      }
      lines[form] = Contents(err);
      std::fclose(out);
      std::fclose(err);
    }
    EXPECT_EQ(lines[1], lines[0]);
  }
}

}  // namespace
