/*
 * Checks an HTTP client that answers from scripted replies, registered by method and URL, instead
 * of a network. send() hands back a shared call that normally finishes in the next poll(), so a
 * response is read after done() turns true. Three paths differ: a held call outlasts polls until
 * it is released, a request that cannot start is finished when send() returns, and destroying the
 * client fails what still runs. One test joins the client to a World, where a coroutine waits for
 * the reply across frames.
 */
#include "platform/services/memory_http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/world.h"
#include "platform/services/http_await.h"
#include "platform/services/services.h"

namespace snowy {
namespace {

const std::string kUrl = "https://entries.test/Train/api/select.php?id=7";

TEST(MemoryHttpClient, CompletesACallInTheNextPollAndRecordsTheRequest) {
  MemoryHttpClient client;
  client.add_answer("POST", kUrl, "42\n", 201, "text/plain; charset=GBK");
  HttpRequest request{"POST", kUrl, "multipart/form-data; boundary=\"b\"", std::string("x\0y", 3)};
  std::shared_ptr<HttpCall> call = client.send(request);
  EXPECT_FALSE(call->done());  // never behind the caller's back
  EXPECT_EQ(client.pending(), 1u);
  client.poll();
  ASSERT_TRUE(call->done());
  EXPECT_EQ(client.pending(), 0u);
  EXPECT_EQ(call->response().status, 201);
  EXPECT_EQ(call->response().body, "42\n");
  EXPECT_EQ(call->response().content_type, "text/plain; charset=GBK");
  EXPECT_EQ(call->response().error, "");
  ASSERT_EQ(client.requests().size(), 1u);
  EXPECT_EQ(client.requests()[0].content_type, request.content_type);
  EXPECT_EQ(client.requests()[0].body, request.body);
  EXPECT_EQ(client.requests_to("POST", kUrl).size(), 1u);
  EXPECT_TRUE(client.requests_to("GET", kUrl).empty());
}

// Replies for one method and URL are used in turn, the last again and again; other requests get
// a 404 with an empty body, and a failure has no reply at all.
TEST(MemoryHttpClient, ScriptedRepliesAreUsedInTurn) {
  MemoryHttpClient client;
  client.add_answer("GET", kUrl, "first");
  client.add_failure("GET", kUrl, "refused");
  client.add_answer("GET", kUrl, "last");
  // The rows run in order against one client, so what a GET receives depends on the GETs before
  // it. The last row's URL ends in id=78: it begins with kUrl but is a different URL, so no script
  // matches.
  struct Case {
    std::string method, url;
    long status;
    std::string body, error;
  } cases[] = {
      {"GET", kUrl, 200, "first", ""}, {"GET", kUrl, 0, "", "refused"},
      {"GET", kUrl, 200, "last", ""},  {"GET", kUrl, 200, "last", ""},
      {"POST", kUrl, 404, "", ""},     {"GET", kUrl + "8", 404, "", ""},
  };
  for (const Case& c : cases) {
    std::shared_ptr<HttpCall> call = client.send({c.method, c.url, "", ""});
    client.poll();
    ASSERT_TRUE(call->done());
    EXPECT_EQ(call->response().status, c.status) << c.method << " " << c.url;
    EXPECT_EQ(call->response().body, c.body);
    EXPECT_EQ(call->response().error, c.error);
  }
}

TEST(MemoryHttpClient, AHeldCallWaitsUntilReleased) {
  MemoryHttpClient client;
  client.add_hold("GET", kUrl);
  std::shared_ptr<HttpCall> call = client.send({"GET", kUrl, "", ""});
  client.poll();
  client.wait(1);
  EXPECT_FALSE(call->done());
  EXPECT_EQ(client.held_count(), 1u);
  EXPECT_EQ(client.pending(), 1u);
  // Releasing finishes the call without another poll, and as a failure: status 0 and an error text
  // instead of a reply.
  client.release_held();
  ASSERT_TRUE(call->done());
  EXPECT_EQ(call->response().status, 0);
  EXPECT_NE(call->response().error, "");
  EXPECT_EQ(client.pending(), 0u);
}

TEST(MemoryHttpClient, ARequestThatCannotStartFailsAtOnceUnsent) {
  MemoryHttpClient client;
  // The three have an unsupported scheme, no scheme and a method in lower case. None may be
  // recorded as sent, and done() must hold without a poll, or a caller would wait for a call that
  // never started.
  for (HttpRequest bad :
       {HttpRequest{"GET", "ftp://entries.test/x", "", ""},
        HttpRequest{"GET", "entries.test/x", "", ""}, HttpRequest{"get", kUrl, "", ""}}) {
    std::shared_ptr<HttpCall> call = client.send(bad);
    ASSERT_TRUE(call->done()) << bad.method << " " << bad.url;
    EXPECT_NE(call->response().error, "");
  }
  EXPECT_TRUE(client.requests().empty());
  EXPECT_EQ(client.pending(), 0u);
}

TEST(MemoryHttpClient, CallsStillRunningFailWhenTheClientGoes) {
  // Declared outside the block so that the calls outlive the client. Its destruction has to finish
  // them, since nothing could poll them afterwards.
  std::shared_ptr<HttpCall> queued, held;
  {
    MemoryHttpClient client;
    client.add_hold("GET", kUrl + "8");
    queued = client.send({"GET", kUrl, "", ""});
    held = client.send({"GET", kUrl + "8", "", ""});
  }
  for (auto& call : {queued, held}) {
    ASSERT_TRUE(call->done());
    EXPECT_NE(call->response().error, "");
  }
}

// As over the network: a task that sends during a frame resumes in a later frame, once the
// device has polled the client between frames.
struct Asker : Component {
  std::string reply;
  bool answered = false;
  Task ask() {
    HttpRequest request{"GET", kUrl, "", ""};
    HttpResponse response = co_await http_request(services(world()).http, std::move(request));
    reply = response.text();
    answered = true;
  }
};

TEST(MemoryHttpClient, ATaskResumesInTheFrameAfterTheClientWasPolled) {
  MemoryHttpClient client;
  client.add_answer("GET", kUrl, "a,b,c,d,e,7");
  Log log;
  Services services;
  services.log = &log;
  services.http = &client;
  // Declared last and so destroyed first, while the Services it refers to, and the Log and client
  // those point to, still exist.
  World world;
  install_services(world, services);
  Asker& asker = world.create("asker").add<Asker>();
  asker.start_task(asker.ask());
  world.step(1.0 / 60);
  EXPECT_EQ(client.requests().size(), 1u);
  world.step(1.0 / 60);
  EXPECT_FALSE(asker.answered);  // nobody polled the client yet
  client.poll();
  world.step(1.0 / 60);
  EXPECT_TRUE(asker.answered);
  EXPECT_EQ(asker.reply, "a,b,c,d,e,7");
}

}  // namespace
TEST(MemoryHttpClient, AReplyLongerThanTheRequestsBoundFails) {
  MemoryHttpClient client;
  client.add_answer("GET", "https://e.test/a", std::string(100, 'x'));
  HttpRequest request;
  request.url = "https://e.test/a";
  request.limits.max_body_bytes = 99;
  std::shared_ptr<HttpCall> over = client.send(request);
  // Raised before the poll, so the first call must keep the limit it was sent with. The 100-byte
  // reply fails against 99 and passes against 100: the bound itself is allowed.
  request.limits.max_body_bytes = 100;
  std::shared_ptr<HttpCall> within = client.send(request);
  // One poll finishes both calls, and the single scripted answer serves both because the last
  // reply repeats.
  client.poll();
  EXPECT_EQ(over->response().error, "the reply is larger than 99 bytes");
  EXPECT_EQ(over->response().body, "");
  EXPECT_EQ(within->response().body, std::string(100, 'x'));
}

}  // namespace snowy
