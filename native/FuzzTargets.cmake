# The fuzz targets of the native build, one line each: name, the target's source beside what it fuzzes
# (relative to Source/), and the native units it links. Its seed corpus is the folder of the same name
# without ".cpp", committed beside it. The cross build reads this list too and gives each target a test.
olvaren_fuzz(telnet_parser connections/TelnetParser_fuzz.cpp olvn_telnet)
olvaren_fuzz(format foundation/util/Format_fuzz.cpp olvn_util)
olvaren_fuzz(display_row frontend/display/DisplayRow_fuzz.cpp olvn_display)
olvaren_fuzz(ssh_key_blob OpenApps/OpenSsh/SshKey_fuzz.cpp olvn_ssh)
olvaren_fuzz(ssh_known_hosts OpenApps/OpenSsh/SshKnownHosts_fuzz.cpp olvn_ssh)
olvaren_fuzz(ssh_engine OpenApps/OpenSsh/OpenSsh_fuzz.cpp olvn_ssh)
olvaren_fuzz(kovdata_file foundation/charmap/DataFile_fuzz.cpp olvn_charmap)
olvaren_fuzz(chmap_convert foundation/charmap/chmap_fuzz.cpp olvn_charmap)
olvaren_fuzz(console_line foundation/console/oslConsoleLineEditor_fuzz.cpp olvn_console olvn_config_keys)
olvaren_fuzz(cfg_key foundation/config/cfgKey_fuzz.cpp olvn_config_keys)
olvaren_fuzz(tcp_direct connections/TCPDirectProtocol_fuzz.cpp olvn_tcpdirect)
olvaren_fuzz(byte_reader foundation/util/ByteReader_fuzz.cpp olvn_util)
olvaren_fuzz(rman_send_queue connections/RmanSendQueue_fuzz.cpp olvn_tcpdirect)
olvaren_fuzz(trace_mask foundation/util/Trace_fuzz.cpp olvn_util)
olvaren_fuzz(zv_frames connections/zv/Cell802Frame_fuzz.cpp olvn_zv)
olvaren_fuzz(ansi_parser ansi/ANSIParser_fuzz.cpp olvn_ansi)
