-- Sends a few statements through Sabrel, then shows what a failed connect
-- looks like from Lua.
--
-- usage: luajit example.lua SETTINGS PORT TABLE
local sabrel = require("sabrel")
local settings, port, tbl = arg[1], tonumber(arg[2]), arg[3]

local db = assert(sabrel.connect(settings, port))
db:execute("INSERT INTO " .. tbl .. " VALUES (1, 'zażółć')")
db:execute("SELECT * FROM " .. tbl) -- rows are read and dropped
db:execute("INSERT INTO " .. tbl .. " VALUES (2, 'gęślą')")
db:close()

local host, user, password, database = settings:match("^([^#]*)#([^#]*)#([^#]*)#([^#]*)$")
local wrong, message = sabrel.connect(host .. "#" .. user .. "#not-" .. password .. "#" .. database, port)
if wrong then
  io.stderr:write("a connect with a wrong password succeeded\n")
  os.exit(1)
end
print("a failed connect returns nil and a message: " .. message)
