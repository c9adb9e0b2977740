// Registry back end of the configuration store: one subkey per stored key under
// HKEY_LOCAL_MACHINE\Software\Vandelor\OpenOlvaren\Params\ (app.1.host.type -> app\1\host\type), holding
// "DataSize" (REG_DWORD, the byte size) and "Data" (REG_DWORD for bool, int and jx_uint; REG_BINARY of
// DataSize bytes otherwise). Secret values are kept in the protected form of cfgSecret.h.
// The control-panel applet edits the same tree. The store calls these with its lock held.
#pragma once

#include <cstdint>

#include "foundation/config/cfgKey.h"

#define CFG_REGISTRY_ROOT "Software\\Vandelor\\OpenOlvaren\\Params\\"
constexpr int CFG_REGISTRY_ROOT_LENGTH = 37;
constexpr int CFG_PUT_LIST_SIZE = 2000;
constexpr int CFG_REGISTRY_KEY_TEXT_MAX = 79; // longest key text that has a place in the tree
constexpr uint32_t CFG_REGISTRY_VALUE_MAX = 1024 * 1024; // a larger DataSize is treated as damage

void cfgF_Init();
oslStatus cfgF_Get(const cfgKey* key, void** data, uint32_t* size);
oslStatus cfgF_Put(const cfgKey* key, const void* data, uint32_t size);
oslStatus cfgF_Commit();
oslStatus cfgF_RollBack();
oslStatus cfgF_Delete(const cfgKey* key);
// hive is an HKEY; path in 8-bit text.
oslStatus cfgF_DeleteRegistryTree(void* hive, const char* path);
oslStatus cfgF_EraseBlock();
// Every stored key: a malloc'ed array (*keys) of *count records; null and 0 when none.
oslStatus cfgF_GetDirFull(cfgKey** keys, int32_t* count);
// The stored keys strictly below key: a malloc'ed array of *count separately malloc'ed records.
oslStatus cfgF_GetDir(const cfgKey* key, cfgKey*** keys, int32_t* count);
// Number of entries waiting in the put list.
int32_t cfgF_PutListCount();

void cfgF_SetDebugLevel(int level); // 0 to 9; all messages are of level 6
int cfgF_GetDebugLevel();
