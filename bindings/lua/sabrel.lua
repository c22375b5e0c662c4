-- Sabrel for LuaJIT hosts: the header's declarations through the FFI, and a
-- small table of functions. The contract of each export is in include/sabrel.h.
--
--   local sabrel = require("sabrel")
--   local db = assert(sabrel.connect("127.0.0.1#app#secret#shop", 3306))
--   db:execute("INSERT INTO visits (page) VALUES ('home')")
--   db:close()
local ffi = require("ffi")

ffi.cdef [[
double sbMySQL_Init(void);
double sbMySQL_Polacz(double handle, const char* settings, int32_t port);
int32_t sbMySQL_WyslijZapytanie(double handle, const char* statement);
double sbMySQL_Free(double handle);
]]

local M = {}

-- The library: $SABREL_LIBRARY, else the system's search.
local library
local function native()
  if not library then
    library = ffi.load(os.getenv("SABREL_LIBRARY") or
                       (ffi.os == "Windows" and "Sabrel" or "libSabrel.so.0"))
  end
  return library
end

local Connection = {}
Connection.__index = Connection

-- Sends one statement. Nothing comes back, also when it failed.
function Connection:execute(statement)
  assert(self.handle ~= 0, "the connection is closed")
  native().sbMySQL_WyslijZapytanie(self.handle, statement)
end

function Connection:close()
  if self.handle ~= 0 then native().sbMySQL_Free(self.handle) end
  self.handle = 0
end

-- A connected Connection, or nil and a message, as io.open does.
function M.connect(settings, port)
  local lib = native()
  local handle = lib.sbMySQL_Init()
  if handle == 0 then return nil, "the client library could not make a connection object" end
  if lib.sbMySQL_Polacz(handle, settings, port) == 0 then
    lib.sbMySQL_Free(handle)
    return nil, ("could not connect to %s:%d (the library reports no reason: " ..
                 "check the settings and the server)"):format(settings:match("^[^#]*"), port)
  end
  return setmetatable({ handle = handle }, Connection)
end

return M
