// The demo's page: every picture the story names, once, in the story's order, with its line.
#include "sim/demo/demo_index.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace snowy::sim {
namespace {

// The order checked is that of first mention: b, then a, then c, which differs from the order the
// files are created in. The last line of the story names all three again, and only c is new there.
TEST(DemoIndex, LaysOutThePicturesInTheStorysOrderWithTheirLines) {
  snowy::testing::TempDir dir;
  for (const char* name : {"a.png", "b.png", "c.png"}) std::ofstream(dir / name) << "png";
  std::ostringstream told;
  DemoIndex index(told);
  // b.png is named in brackets and a.png by its full path, yet both come out as a bare file name
  // in src. gone.png has no file in the folder, so its line stays a plain paragraph with the name
  // left in.
  index.story() << "Click on <开始>.\n"
                << "  it shows the home screen (b.png)\n"
                << "  the train & its picture " << dir / "a.png"
                << "\n"
                << "  a picture that is not there (gone.png)\n"
                << "The pictures: b.png and a.png, and (c.png).\n";
  EXPECT_TRUE(told.str().starts_with("Click on <开始>.\n"));  // the story goes on as told

  ASSERT_EQ(index.write(dir.path()), "");
  std::ifstream file(dir / "index.html");
  const std::string html((std::istreambuf_iterator<char>(file)), {});
  const size_t step = html.find("<h2>Click on &lt;开始&gt;.</h2>");
  const size_t b = html.find("<img src=\"b.png\"");
  const size_t a = html.find("<img src=\"a.png\"");
  const size_t c = html.find("<img src=\"c.png\"");
  // These must stop the test, as npos is the largest size_t and a missing picture would pass as
  // coming last.
  ASSERT_NE(step, std::string::npos) << html;
  ASSERT_NE(b, std::string::npos) << html;
  ASSERT_NE(a, std::string::npos) << html;
  ASSERT_NE(c, std::string::npos) << html;
  EXPECT_LT(step, b);
  EXPECT_LT(b, a);
  EXPECT_LT(a, c);
  EXPECT_NE(html.find("<figcaption>it shows the home screen</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("<figcaption>the train &amp; its picture</figcaption>"), std::string::npos);
  EXPECT_NE(html.find("<p>a picture that is not there (gone.png)</p>"), std::string::npos);
  EXPECT_EQ(html.find("<img src=\"b.png\"", b + 1), std::string::npos);  // each picture once
}

}  // namespace
}  // namespace snowy::sim
