#pragma once
// DemoIndex: the demo's story as a page to look at. It passes the story on to its stream as it
// is told and keeps its lines; index_html() then lays them out in order, each step's picture
// (a line naming "NAME.png", as "(NAME.png)" or as a path, of a file in the demo's folder) with
// the line as its caption, the story's other lines as text between them.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace snowy::sim {

class DemoIndex {
 public:
  explicit DemoIndex(std::ostream& out);
  DemoIndex(const DemoIndex&) = delete;
  DemoIndex& operator=(const DemoIndex&) = delete;

  // Where the story is told: it reaches the stream given, and the index keeps it.
  std::ostream& story() { return tee_; }

  // The page for the pictures of `folder` (the story so far).
  std::string index_html(const std::string& folder) const;
  // Writes it as folder/index.html; "" or why not.
  std::string write(const std::string& folder) const;

 private:
  class Tee : public std::streambuf {
   public:
    Tee(std::ostream& out, std::string& kept) : out_(out), kept_(kept) {}

   protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    std::ostream& out_;
    std::string& kept_;
  };

  std::string kept_;
  Tee buffer_;
  std::ostream tee_;
};

}  // namespace snowy::sim
