// The cases that the browser test (web/test/browser.mjs) plays on the page,
// printed as JSON from the end-to-end tables: the worked examples and a
// missing input file of both programs, Ctrl-D at a prompt, and a file of
// the user's own. The page is a terminal: each answer is typed once its
// prompt is on the screen and echoed after it (Ctrl-D, a 4 in an answer,
// is not), so the screen is the case's console with those echoes.
//
//   webtexts > cases.json
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cases/crossplatform.h"
#include "cases/gpalist.h"
#include "cases/gpasort.h"

namespace {

// s as a JSON string; every byte stands for the character of its value.
std::string JSON(const std::string &s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7F) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", b);
      out += u;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JSON(const std::vector<std::string> &v) {
  std::string out = "[";
  for (const auto &s : v) out += (out.size() > 1 ? ", " : "") + JSON(s);
  return out + "]";
}

std::string JSON(const std::map<std::string, std::string> &m) {
  std::string out = "{";
  for (const auto &[k, v] : m) out += (out.size() > 1 ? ", " : "") + JSON(k) + ": " + JSON(v);
  return out + "}";
}

struct WEBCASE {
  const cases::CASE &CASE;
  // Files the user adds to the page's folder first; the examples of the
  // program are there already.
  std::vector<std::string> UPLOADS = {};
};

// A case of the page's own: gpalist's worked example read from a file of
// the user's, under a name of theirs.
const cases::CASE UPLOADED = {.NAME = "gpalist_UploadedFile",
                              .PROGRAM = "gpalist",
                              .BEFORE = {{"my-class.txt", gpalist::WORKEDINPUT}},
                              .TYPED = "my-class.txt\nranked.txt\n",
                              .CONSOLE = gpalist::HEAD + gpalist::WORKEDRECORDS +
                                         gpalist::CLOSING("my-class.txt", "ranked.txt"),
                              .AFTER = {{"ranked.txt", gpalist::WORKEDOUTPUT}}};

const cases::CASE &SHARED(const std::string &name) {
  for (const auto &c : crossplatform::CASES)
    if (c.NAME == name) return c;
  std::fprintf(stderr, "no case %s\n", name.c_str());
  std::exit(1);
}

// Ctrl-D at the first prompt hands over an empty read, and the name typed
// after it is still the answer: the worked example all the same.
cases::CASE ENDKEYFIRST() {
  cases::CASE c = SHARED("gpalist_WorkedExample");
  c.NAME = "gpalist_EndKeyBeforeTheAnswer";
  c.TYPED = "\x04" + c.TYPED;
  return c;
}
const cases::CASE ENDKEY = ENDKEYFIRST();

// A missing input file, named so that it is not one of the examples that
// the page's folder holds.
cases::CASE MISSING(const std::string &program) {
  cases::CASE c = SHARED(program + "_MissingFile");
  const std::string out = c.TYPED.substr(c.TYPED.find('\n') + 1);
  c.TYPED = "nosuch.txt\n" + out;
  if (program == "gpasort") c.CONSOLE = gpasort::DIALOGUE("nosuch.txt", "report.txt");
  return c;
}
const cases::CASE LISTMISSING = MISSING("gpalist");
const cases::CASE SORTMISSING = MISSING("gpasort");

std::string CASEJSON(const WEBCASE &w) {
  const cases::CASE &c = w.CASE;
  const bool list = c.PROGRAM == "gpalist";
  const std::vector<std::string> prompts = {list ? gpalist::ASKIN : gpasort::ASKIN,
                                            list ? gpalist::ASKOUT : gpasort::ASKOUT};
  std::vector<std::string> answers;
  for (size_t at = 0, end; (end = c.TYPED.find('\n', at)) != std::string::npos; at = end + 1)
    answers.push_back(c.TYPED.substr(at, end - at));
  // Each answer echoed after its prompt, as long as the prompts come.
  std::string screen = c.CONSOLE;
  size_t at = 0;
  for (size_t i = 0; i < prompts.size() && i < answers.size(); ++i) {
    const size_t p = screen.find(prompts[i], at);
    if (p == std::string::npos) break;
    std::string echo = answers[i] + "\r\n";
    std::erase(echo, '\x04');
    at = p + prompts[i].size();
    screen.insert(at, echo);
    at += echo.size();
  }
  std::map<std::string, std::string> uploads, before, files;
  std::vector<std::string> absent, written;
  for (const auto &f : c.BEFORE) {
    before[f.NAME] = *f.BYTES;
    for (const auto &u : w.UPLOADS)
      if (f.NAME == u) uploads[f.NAME] = *f.BYTES;
  }
  // What the run leaves; a file it made or changed is one it wrote.
  for (const auto &f : c.AFTER) {
    if (f.KIND != cases::FILEKIND::TEXT) continue;
    if (!f.BYTES) {
      absent.push_back(f.NAME);
      continue;
    }
    files[f.NAME] = *f.BYTES;
    if (!before.contains(f.NAME) || before[f.NAME] != *f.BYTES) written.push_back(f.NAME);
  }
  return "{\"name\": " + JSON(c.NAME) + ", \"program\": " + JSON(c.PROGRAM) +
         ", \"prompts\": " + JSON(prompts) + ", \"answers\": " + JSON(answers) +
         ", \"screen\": " + JSON(screen) + ", \"error\": " + std::to_string(c.ERROR) +
         ", \"exit\": " + std::to_string(c.ERROR != 0 ? c.ERROR & 0xFF : c.EXIT) +
         ", \"uploads\": " + JSON(uploads) + ", \"files\": " + JSON(files) +
         ", \"written\": " + JSON(written) + ", \"absent\": " + JSON(absent) + "}";
}

}  // namespace

int main() {
  const std::vector<WEBCASE> cases = {
      {SHARED("gpalist_WorkedExample")},
      {SHARED("gpasort_WorkedExample")},
      {LISTMISSING},
      {SORTMISSING},
      {ENDKEY},
      {UPLOADED, {"my-class.txt"}},
  };
  std::printf("[\n");
  for (size_t i = 0; i < cases.size(); ++i)
    std::printf("%s%s\n", CASEJSON(cases[i]).c_str(), i + 1 < cases.size() ? "," : "");
  std::printf("]\n");
}
