// The Windows front end's sockets against the loopback test service: an upload goes through,
// a silent service ends within the time-out and nothing listening refuses the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SocketStream.h"
#include "TaskTestService.h"

using namespace win;
using S = CTaskTestService;

namespace {
bool WaitUntilFinished(const CTaskTestService& service) {
  for (int i = 0; i < 5000 && !service.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return service.Finished();
}
}  // namespace

TEST(SocketStream, AnUploadReachesTheServiceWhole) {
  CTaskTestService service({{{S::Value(210, 3)}}, {{S::Value(211, 5000)}}, {{S::Value(211, 6000)}}});
  ASSERT_NE(service.Port(), 0);
  auto stream = CSocketStream::Connect("127.0.0.1", service.Port(), 5000);
  ASSERT_TRUE(stream);
  TASK_UPLOAD task;
  task.jpeg.assign(6000, 7);
  EXPECT_EQ(RunTaskUpload(stream.get(), task).outcome, TaskOutcome::Sent);
  stream.reset();
  ASSERT_TRUE(WaitUntilFinished(service));
  const auto packets = service.Packets();
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[1].payload.size(), 4096u);
  EXPECT_EQ(packets[2].payload.size(), 1000u);
  EXPECT_EQ(packets[3].nCommand, TCP_CMD_TASK_END);
}

TEST(SocketStream, ASilentServiceEndsTheExchangeWithinTheTimeOut) {
  CTaskTestService service({});
  auto stream = CSocketStream::Connect("127.0.0.1", service.Port(), 200);
  ASSERT_TRUE(stream);
  TASK_UPLOAD task;
  task.jpeg.assign(100, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunTaskUpload(stream.get(), task).outcome, TaskOutcome::Broken);
  // Bounded, not timed: far below the service's own limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(SocketStream, NothingToConnectTo) {
  uint16_t port;
  {
    CTaskTestService closed({});
    port = closed.Port();
  }
  EXPECT_FALSE(CSocketStream::Connect("127.0.0.1", port, 500));
  EXPECT_FALSE(CSocketStream::Connect("", 1480, 500));
}
