// Plug-in modules as hwbench loads them from the module directory of a root:
// what gets registered, how commands and callbacks are routed, and which
// libraries stay loaded.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/at_commands.h"
#include "modem/eng_modules.h"
#include "testing/modem_fixture.h"

namespace {

// Walks the circular list in registration order. The head is a bare link that belongs to no
// record, so the walk starts after it and ends on reaching it again.
std::vector<std::string> ModuleCommands() {
  std::vector<std::string> out;
  list_head* head = chnl_get_call_list_head();
  for (list_head* p = head->next; p != head; p = p->next) {
    // The link sits inside the record, so its offset is subtracted to get back to the start of the
    // eng_modules.
    auto* node =
        reinterpret_cast<eng_modules*>(reinterpret_cast<char*>(p) - offsetof(eng_modules, node));
    out.push_back(node->callback.at_cmd);
  }
  return out;
}

// The return value is 0 even when no module takes the command, so callers must judge by the reply.
// The buffer is zeroed so that an unanswered command reads as an empty string.
std::string Send(const char* cmd) {
  char resp[MODULE_RSP_SIZE] = {0};
  EXPECT_EQ(chnl_send(CHNL_AT, cmd, static_cast<int>(strlen(cmd)), resp, sizeof(resp)), 0) << cmd;
  return resp;
}

class EngModulesTest : public ModemFixture {
 protected:
  // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle counts
  // as a reference, so it is closed again; otherwise the check itself would keep the library
  // loaded.
  bool IsLoaded(const std::string& module) {
    std::string path = RootPath(std::string(ENG_MODULES_DIR) + "/lib" + module + ".so");
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib != nullptr) dlclose(lib);
    return lib != nullptr;
  }
};

TEST_F(EngModulesTest, RegistersAndRoutesByFirstMatchingPrefix) {
  InstallModules({"fxtest_audio"});
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_EQ(ModuleCommands(), (std::vector<std::string>{"AT+HEADSETTYPE", "AT+AUDIONPILOOP",
                                                        "AT+AUDIOPLAY", "AT+ROUTE", "AT+ROUTEX"}));
  struct Case {
    const char* cmd;
    int supported;
    const char* reply;
  } cases[] = {
      {MODULE_CMD_HEADSET_TYPE, 1, "1"},
      {MODULE_CMD_RECEIVER_PLAY, 1, "OK"},
      {"AT+ROUTEX=1\r", 1, "fxtest_audio:AT+ROUTE"},  // the first registered prefix wins
      {"AT+ROUTE", 1, "fxtest_audio:AT+ROUTE"},
      {"AT+ROUT", 0, ""},
      {"AT+UNKNOWN\r", 0, ""},
      {"", 0, ""},
  };
  // The registered text must be a prefix of the command, not the reverse: "AT+ROUT" is shorter
  // than "AT+ROUTE" and finds nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(chnl_is_support(c.cmd), c.supported) << c.cmd;
    EXPECT_EQ(Send(c.cmd), c.reply) << c.cmd;
  }
  EXPECT_EQ(chnl_is_support(CHNL_DESC_SEND_AT), 1);  // by its callback's description
  char resp[MODULE_RSP_SIZE] = {0};
  // The DIAG channel is accepted but reaches no module: the reply stays empty and the module log
  // below holds AT+HEADSETTYPE just once. An unknown channel type gives -1.
  EXPECT_EQ(chnl_send(CHNL_DIAG, "AT+HEADSETTYPE\r", 15, resp, sizeof(resp)), 0);
  EXPECT_STREQ(resp, "");
  EXPECT_EQ(chnl_send(static_cast<CHNL_TYPE>(7), "AT+HEADSETTYPE\r", 15, resp, sizeof(resp)), -1);
  // Each command appears once although chnl_is_support was asked about it too, so that query must
  // not call into the module.
  EXPECT_EQ(ModuleLog(),
            "fxtest_audio\tregister_fw_function\n"
            "fxtest_audio\tAT+HEADSETTYPE\r\n"
            "fxtest_audio\t" MODULE_CMD_RECEIVER_PLAY
            "\n"
            "fxtest_audio\tAT+ROUTEX=1\r\n"
            "fxtest_audio\tAT+ROUTE\n");
}

// Two modules claim "AT+ROUTE": the one loaded first (directory order) answers.
TEST_F(EngModulesTest, FirstLoadedModuleWins) {
  InstallModules({"fxtest_audio", "fxtest_sensor"});
  ASSERT_EQ(chnl_init(), 0);
  std::vector<std::string> cmds = ModuleCommands();
  // Five commands from fxtest_audio and two from fxtest_sensor; the duplicate AT+ROUTE is kept in
  // the list, not rejected.
  ASSERT_EQ(cmds.size(), 7u);
  bool audio_first = cmds[0] == "AT+HEADSETTYPE";
  EXPECT_EQ(Send("AT+ROUTEX=2"), audio_first ? "fxtest_audio:AT+ROUTE" : "fxtest_sensor:AT+ROUTE");
}

// A module that asked for the sender gets the modem sender through
// chnl_callback and can drive the modem with it.
TEST_F(EngModulesTest, CallbackHandsOutTheModemSender) {
  StartModem("AT+KQVLOOP=* -> OK\n");
  InstallModules({"fxtest_audio"});
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_EQ(Send(MODULE_CMD_MAIN_LOOP_ON), "no sender");
  // A return of 0 does not mean that a module received the sender, as the next Send shows.
  EXPECT_EQ(chnl_callback("send at"), 0);  // its description is no prefix of this text
  EXPECT_EQ(Send(MODULE_CMD_MAIN_LOOP_ON), "no sender");
  EXPECT_EQ(chnl_callback(CHNL_DESC_SEND_AT), 0);
  EXPECT_EQ(Send(MODULE_CMD_MAIN_LOOP_ON), "OK");
  EXPECT_EQ(Send(MODULE_CMD_MAIN_LOOP_OFF), "OK");
  auto got = modem_sim_received(sim_);
  // Just the two loop commands arrived; the attempts answered with "no sender" sent nothing to the
  // modem.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].command, "AT+KQVLOOP=1,1,8,2,3,0");
  EXPECT_EQ(got[1].command, "AT+KQVLOOP=0,1,8,2,3,0");
  EXPECT_EQ(chnl_callback(nullptr), -1);
}

// The match runs opposite to that of chnl_callback: here the text asked for must be a prefix of
// the description. So "send at" yields the sender here, while chnl_callback("send at") hands out
// nothing.
TEST_F(EngModulesTest, SelectCallbackAnswersOnlyThePrefixOfItsDescription) {
  eng_at_sender out = nullptr;
  struct Case {
    const char* what;
    int ret;
  } cases[] = {{"send at command\r", 0}, {"send at", 0}, {"send at command\r!", -1}, {"get", -1}};
  for (const Case& c : cases) {
    // Cleared for each case, so that a pointer left by an earlier success cannot pass for the
    // result of a failing call.
    out = nullptr;
    EXPECT_EQ(chnl_select_callback(c.what, &out), c.ret) << c.what;
    EXPECT_EQ(out == sendATCmd, c.ret == 0) << c.what;
  }
  EXPECT_EQ(chnl_select_callback(nullptr, &out), -1);
}

TEST_F(EngModulesTest, WhatStaysLoaded) {
  // The module tries the sender once it gets it, and the AT=0 expected in its log needs a modem
  // that answers AT.
  StartModem("AT -> OK\n");
  InstallModules({"fxtest_fw", "fxtest_none"});
  InstallFile("libjunk.so", "not a library");
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_TRUE(IsLoaded("fxtest_fw"));  // only a callback, still kept
  EXPECT_FALSE(IsLoaded("fxtest_none"));
  EXPECT_TRUE(ModuleCommands().empty());
  EXPECT_EQ(LogCount("libfxtest_none.so dlsym fail!"), 1);
  EXPECT_EQ(LogCount("libjunk.so dlopen fail!"), 1);
  // At load time the module gets no sender; through chnl_callback it does.
  EXPECT_EQ(ModuleLog(), "fxtest_fw\tcallback=0 sender=none\n");
  EXPECT_EQ(chnl_is_support("send at command\r"), 1);
  EXPECT_EQ(chnl_callback(CHNL_DESC_SEND_AT), 0);
  EXPECT_EQ(ModuleLog(), "fxtest_fw\tcallback=0 sender=none\nfxtest_fw\tcallback=0 AT=0\n");
}

TEST_F(EngModulesTest, LinksAreFollowed) {
  InstallModuleAt("fxtest_sensor", "/vendor/lib/fxreal/libfxtest_sensor.so");
  InstallModuleAt("fxtest_fw", "/vendor/lib/fxreal/libfxtest_fw.so");
  // A relative target counts from the module directory: from /vendor/lib/fxdevice, "../fxreal" is
  // /vendor/lib/fxreal. The absolute link has to be resolved inside the test root, where
  // InstallModuleAt put the file.
  InstallLink("libsensor_rel.so", "../fxreal/libfxtest_sensor.so");
  InstallLink("libfw_abs.so", "/vendor/lib/fxreal/libfxtest_fw.so");
  InstallLink("libbroken.so", "../fxreal/libmissing.so");
  ASSERT_EQ(chnl_init(), 0);
  // fxtest_fw registers no command, so this list does not depend on the order in which the
  // directory is read.
  EXPECT_EQ(ModuleCommands(), (std::vector<std::string>{"AT+SENSORCALI", "AT+ROUTE"}));
  EXPECT_EQ(ModuleLog(), "fxtest_fw\tcallback=0 sender=none\n");
  // The message names the target and not libbroken.so, so the link is resolved before the file is
  // checked.
  EXPECT_EQ(LogCount("libmissing.so is not allow to read!"), 1);
  EXPECT_EQ(chnl_is_support(MODULE_CMD_SENSOR_CALI_SUPPORT), 1);
  EXPECT_EQ(Send("AT+SENSORCALI=1,0,2"), "OK");
}

// A module that claims too many records, leaves its command texts
// unterminated and registers an empty command and an empty description.
TEST_F(EngModulesTest, BrokenRegistrationsAreBounded) {
  InstallModules({"fxtest_bad"});
  ASSERT_EQ(chnl_init(), 0);
  std::vector<std::string> cmds = ModuleCommands();
  ASSERT_EQ(cmds.size(), static_cast<size_t>(ENG_MAX_EXT_RECORDS));
  // Three characters of "AT+" and ENG_AT_CMD_SIZE - 4 of 'B' make ENG_AT_CMD_SIZE - 1, which
  // leaves the last byte of the field for the terminator.
  std::string full = "AT+" + std::string(ENG_AT_CMD_SIZE - 4, 'B');
  EXPECT_EQ(cmds[0], full);
  EXPECT_EQ(cmds[1], "");
  // An empty text is a prefix of every string, so a plain prefix comparison would let these
  // records claim all commands.
  EXPECT_EQ(chnl_is_support("AT+X"), 0);  // neither the empty command nor the empty description
  EXPECT_EQ(chnl_callback("anything"), 0);
  EXPECT_EQ(chnl_is_support((full + "=1").c_str()), 1);
  EXPECT_EQ(Send((full + "=1").c_str()), "bad");
}

// Modules are optional: a missing directory is logged, but chnl_init still reports success with an
// empty list.
TEST_F(EngModulesTest, MissingDirectoryLoadsNothing) {
  ASSERT_EQ(chnl_init(), 0);
  EXPECT_TRUE(ModuleCommands().empty());
  EXPECT_EQ(chnl_is_support("AT+HEADSETTYPE\r"), 0);
  EXPECT_EQ(LogCount("Open /vendor/lib/fxdevice error"), 1);
}

}  // namespace
