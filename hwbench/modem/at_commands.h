// Texts of the commands hwbench sends to the modem's AT ports and to plug-in
// modules. Callers format the parameterised ones; the modem and the modules are
// outside the program, so these texts are the whole contract with them.
#pragma once

// Modem commands (normal channel unless noted).
#define AT_CMD_PING "AT"
#define AT_CMD_SIM_SWAP_OFF "AT+SMMSWAP=0"
#define AT_CMD_VERSION "AT+CGMR"
#define AT_CMD_CALI_INFO0 "AT+SGMR=1,0,3,0"
#define AT_CMD_CALI_INFO1 "AT+SGMR=1,0,3,1"
#define AT_CMD_CALI_INFO2 "AT+SGMR=1,0,3,3"  // LTE modems only
#define AT_CMD_IMEI "AT+CGSN"
#define AT_CMD_SIM_POWER_ON "AT+SFUN=2"
#define AT_CMD_CAPABILITY "AT+KQCAPABILITY=51,0"
#define AT_CMD_SIM_STATE "AT+EUICC?"
#define AT_CMD_STACK_TEST_MODE "AT+SFUN=5"                 // call channel
#define AT_CMD_TEST_MODE_LTE_ONLY "AT+KQTESTMODEM=21,254"  // call channel
#define AT_CMD_TEST_MODE "AT+KQTESTMODEM=15,10"            // call channel
#define AT_CMD_STACK_ON "AT+SFUN=4"                        // call channel
#define AT_CMD_REGISTRATION "AT+CREG?"                     // call channel
#define AT_CMD_DIAL_LTE_ONLY "ATD10086;"                   // call channel
#define AT_CMD_DIAL_EMERGENCY "ATD112@1,#;"                // call channel
#define AT_CMD_CALL_AUDIO "AT+SSAM=1"                      // call channel
#define AT_CMD_HANG_UP "ATH"                               // call channel
#define AT_CMD_AUDIO_LOOP_FMT "AT+KQVLOOP=%d,%d,%d,%d,%d,%d"
#define AT_CMD_AUDIO_LOOP_DEVICE_FMT "AT+KQVLOOP=4,,,,,,%d,%d"

// Texts that mark the answers the callers read.
#define AT_RSP_CAPABILITY "KQCAPABILITY"
#define AT_RSP_SIM_STATE "EUICC"
#define AT_RSP_REGISTRATION "CREG"
// The final result code of a failed command, alone ("ERROR") or with a cause
// ("+CME ERROR: n"); modules answer with it too.
#define AT_RSP_ERROR "ERROR"

// Plug-in module commands, routed by prefix with chnl_send.
#define MODULE_CMD_SENSOR_CALI "AT+SENSORCALI="
#define MODULE_CMD_SENSOR_CALI_FMT "%s%d,%d,%d"  // prefix, then 1, 0, 2
#define MODULE_CMD_SENSOR_CALI_SUPPORT "AT+SENSORCALI"
#define MODULE_CMD_HEADSET_TYPE "AT+HEADSETTYPE\r"
#define MODULE_CMD_MAIN_LOOP_ON "AT+AUDIONPILOOP=1,2,1\r"
#define MODULE_CMD_MAIN_LOOP_OFF "AT+AUDIONPILOOP=0,2,1\r"
#define MODULE_CMD_ASSIS_LOOP_ON "AT+AUDIONPILOOP=1,2,2\r"
#define MODULE_CMD_ASSIS_LOOP_OFF "AT+AUDIONPILOOP=0,2,2\r"
#define MODULE_CMD_HEADSET_LOOP_ON "AT+AUDIONPILOOP=1,4,4\r"
#define MODULE_CMD_HEADSET_LOOP_OFF "AT+AUDIONPILOOP=0,4,4\r"
#define MODULE_CMD_RECEIVER_PLAY "AT+AUDIOPLAY=1,1,44100,2,\"/system/media/engtest_sample.pcm\"\r"
#define MODULE_CMD_RECEIVER_STOP "AT+AUDIOPLAY=0\r"
// Reply buffer size every module command is sent with (cleared beforehand).
#define MODULE_RSP_SIZE 64
// Headset type answers.
#define MODULE_HEADSET_NONE 0
#define MODULE_HEADSET_WITH_MIC 1
#define MODULE_HEADSET_NO_MIC 2

// Callback description with which a module asks for the modem AT sender.
#define CHNL_DESC_SEND_AT "send at command\r"
