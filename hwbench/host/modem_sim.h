// Simulated modem for host runs: serves the modem's AT ports on pseudo-terminals
// linked at their device paths under a root, answers each command from a script
// and logs every command it receives.
//
// Script: one rule a line, tried in order, the first match answers.
//   [@port] PATTERN -> ACTION ...
// PATTERN is the command text exactly, or a prefix ending in '*' ("*" alone
// matches every command). "@stty_lte2" limits a rule to one port. Actions:
//   "text"     a reply line, framed by "\r\n" (\" \\ \r \n escapes)
//   OK, ERROR  the final result line
//   raw "text" bytes sent as they are (a "> " prompt, a line cut short)
//   delay MS   wait MS milliseconds of the program's clock
//   silence    nothing more is sent
// A command no rule matches is answered "ERROR". '#' starts a comment line.
#pragma once

#include <string>
#include <vector>

struct modem_sim;

struct modem_sim_config {
  std::string root;      // the root folder: ports are linked at ROOT/dev/stty_*
  bool lte = true;       // LTE ports (/dev/stty_lteN) or W ports (/dev/stty_wN)
  std::string script;    // rules, as above
  std::string log_path;  // every command received is appended here ("" = ROOT/.sim/modem.log)
  // How much faster than real time the program's clock runs (delays are in
  // program time); 0 = the rate of this process's clock.
  double clock_rate = 0;
};

// Ports 0..11 of the configured family are served. The simulator is layer code:
// it reaches files and terminals through the host's own calls, not the root. Returns null and sets
// `error` when the script does not parse or a port cannot be set up.
modem_sim* modem_sim_start(const modem_sim_config& config, std::string* error);
// Stops serving, closes the terminals and removes the links.
void modem_sim_stop(modem_sim* sim);

// Sends an unsolicited line ("\r\n" framed) on a port ("stty_lte0" or "/dev/stty_lte0").
int modem_sim_push(modem_sim* sim, const std::string& port, const std::string& line);

struct modem_sim_command {
  std::string port;     // "stty_lte1"
  std::string command;  // the text before "\r"
};
// Every command received so far, in order.
std::vector<modem_sim_command> modem_sim_received(modem_sim* sim);
// Waits until `count` commands were received or `wait_ms` of real time passed.
bool modem_sim_wait_received(modem_sim* sim, size_t count, int wait_ms);

// A script answering every command the program sends, for a phone with a
// working modem and a usable card in each slot.
const char* modem_sim_default_script();
