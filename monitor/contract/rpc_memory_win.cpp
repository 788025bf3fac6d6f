// Memory for the RPC runtime's stubs of the progress service interface.
#include <windows.h>
#include <rpc.h>
#include <rpcndr.h>

extern "C" {

void* __RPC_USER MIDL_user_allocate(SIZE_T size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void __RPC_USER MIDL_user_free(void* memory) {
  if (memory) HeapFree(GetProcessHeap(), 0, memory);
}

}  // extern "C"
