// Precompiled into every library and test program of the tree (cmake/Velmora.cmake): the outside
// headers most of their files include, parsed once per target instead of once per file. Only
// headers from outside the tree, so that an edit of ours rebuilds the files that include it and
// no others. Every file still includes what it uses.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
// The toolkit's base, in the targets that have its flags (they link a wx library).
#ifdef __WXGTK__
#include <wx/defs.h>
#include <wx/string.h>
#include <wx/sharedptr.h>
#include <wx/thread.h>
#endif
