// The options a job may set: names (or numbers) and value forms checked before anything
// runs, the table kept whole against the kernel's own options and against the docs.
#include <gtest/gtest.h>

#include <strings.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kel_source_dir.h"
#include "kernel/core/kernel.h"
#include "kernel/core/options.h"
#include "kernel/job/job.h"
#include "kernel/job/job_options.h"

namespace {

using nlohmann::json;

TEST(JobOptions, NamesAndValuesAreCheckedAsTheOtherKeysAre) {
  struct Case {
    const char* options;
    const char* place;     // empty: the options are accepted
    const char* expected;  // a part of the expectation
  };
  const Case cases[] = {
      {R"({"GENERIC": true, "linesize": 80, "BYLINE": false, "PAGESIZE": 60})", "", ""},
      {R"({"ORIENTATION": "landscape", "PAPERSIZE": "A4", "COLORPRINTING": false})", "", ""},
      {R"({"4210": 100, "4256": 3, "4257": 2, "4142": "pso_no_proctitle"})", "", ""},
      {R"({"ENCODING": "UTF-8", "MARKUP_TITLES": true, "DEVICE": "PNG"})", "", ""},
      // A misspelt name is refused with the whole list and the nearest name.
      {R"({"GENRIC": true})", "/options/GENRIC",
       "an option kelhost sets (GENERIC, BYLINE, LABEL, DATE, CENTER, NUMBER"},
      {R"({"GENRIC": true})", "/options/GENRIC", "not \"GENRIC\" (did you mean GENERIC?)"},
      {R"({"LINSIZE": 80})", "/options/LINSIZE", "(did you mean LINESIZE?)"},
      {R"({"4999": 1})", "/options/4999", "an option kelhost sets"},
      // Each value has its option's form.
      {R"({"LINESIZE": "80"})", "/options/LINESIZE", "an integer (the option LINESIZE)"},
      {R"({"LINESIZE": 80.5})", "/options/LINESIZE", "an integer (the option LINESIZE)"},
      {R"({"LINESIZE": 4294967376})", "/options/LINESIZE", "an integer"},
      {R"({"4210": 80.5})", "/options/4210", "an integer (the option LINESIZE)"},
      {R"({"GENERIC": "yes"})", "/options/GENERIC", "true or false (the option GENERIC)"},
      {R"({"DATE": 0})", "/options/DATE", "true or false (the option DATE)"},
      {R"({"PAPERSIZE": 4})", "/options/PAPERSIZE", "a text (the option PAPERSIZE)"},
      {R"({"ORIENTATION": "SIDEWAYS"})", "/options/ORIENTATION",
       "one of the texts PORTRAIT, LANDSCAPE, REVERSEPORTRAIT or REVERSELANDSCAPE"},
      {R"({"ENCODING": "latin1"})", "/options/ENCODING", "utf-8, the encoding of a job's texts"},
      {R"({"MARKUP_TITLES": "on"})", "/options/MARKUP_TITLES", "true or false"},
      // The double-byte encodings by every name a destination's encoding takes them by.
      {R"({"DOUBLE_BYTE": "Shift-JIS"})", "", ""},
      {R"({"DOUBLE_BYTE": "shift_jis"})", "", ""},
      {R"({"DOUBLE_BYTE": "SJIS"})", "", ""},
      {R"({"DOUBLE_BYTE": "euc-cn"})", "", ""},
      {R"({"DOUBLE_BYTE": "EUCKR"})", "", ""},
      {R"({"DOUBLE_BYTE": "cp936"})", "", ""},
      {R"({"DOUBLE_BYTE": "latin1"})", "/options/DOUBLE_BYTE",
       "a double-byte encoding (Shift_JIS, EUC-JP, GBK, GB2312, Big5, EUC-KR, shift_jis, sjis"},
      {R"({"DOUBLE_BYTE": "Shift-JS"})", "/options/DOUBLE_BYTE",
       "not \"Shift-JS\" (did you mean Shift_JIS?) (the option DOUBLE_BYTE)"},
      {R"({"DOUBLE_BYTE": "Big6"})", "/options/DOUBLE_BYTE", "(did you mean Big5?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    json job = {{"options", json::parse(c.options)}};
    kernel::JobError error;
    const bool accepted = kernel::validate_job(job, "job.json", error);
    if (c.place[0] == '\0') {
      EXPECT_TRUE(accepted) << error.text();
      continue;
    }
    ASSERT_FALSE(accepted);
    EXPECT_EQ(error.place, c.place);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
  }
}

// Every option the kernel keeps a default for is one a job may set, in the same kind.
TEST(JobOptions, EveryOptionOfTheKernelMayBeSet) {
  kernel::Kernel k;
  for (const kernel::Options::Option& o : k.options().all()) {
    SCOPED_TRACE(o.name);
    const kernel::JobOption* found = nullptr;
    for (const kernel::JobOption& j : kernel::job_options())
      if (strcasecmp(j.name, o.name.c_str()) == 0) found = &j;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, o.number);
    switch (o.kind) {
      case kernel::Options::Kind::boolean:
        EXPECT_EQ(found->form, kernel::JobOption::Form::boolean);
        break;
      case kernel::Options::Kind::character:
        EXPECT_EQ(found->form, kernel::JobOption::Form::text);
        break;
      case kernel::Options::Kind::numeric:
        EXPECT_EQ(found->form, kernel::JobOption::Form::integer);
        break;
    }
  }
}

// The jobs reference lists each option a job may set, with its type, default and effect.
TEST(JobOptions, TheDocsListEveryOption) {
  std::ifstream in(std::string(KEL_SOURCE_DIR) + "/docs/kelhost-jobs.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string docs = text.str();
  const size_t section = docs.find("## Options");
  ASSERT_NE(section, std::string::npos);
  const std::string options = docs.substr(section, docs.find("\n## ", section + 1) - section);
  for (const kernel::JobOption& o : kernel::job_options()) {
    const std::string row = std::string("| `") + o.name + "` |";
    EXPECT_NE(options.find(row), std::string::npos) << o.name << " has no row in the docs";
  }
}

}  // namespace
