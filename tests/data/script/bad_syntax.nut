// A syntax error on the second line.
local broken = ;
