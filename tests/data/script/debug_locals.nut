class Thing {
    count = 3;
    label = "thing";
    function Method() { return count; }
    function _get(name) { g_getCalls++; return 0; }
}
g_getCalls <- 0;
function Locals(step) {
    local i = step == 0 ? 3 : 4;
    local big = 1099511627776;
    local f = step == 0 ? 0.5 : 0.5;
    local nan = sqrt(-1.0);
    local flag = true;
    local text = "plain";
    local nothing = null;
    local list = [];
    for (local k = 0; k < 100; k++)
        list.append(k);
    local holder = { inner = list };
    local four = { a = 1, b = 2, c = 3, d = 4 };
    local five = { a = 1, b = 2, c = 3, d = 4, e = 5 };
    local deep = { one = { two = { three = 3 } } };
    local thing = Thing();
    local func = Locals;
    local native = print;
    local morph = step == 0 ? 5 : "five";
    local vector = g_vector;
    local live = g_live;
    local dead = g_dead;
    local odd = g_odd;
    return i;
}
function Changes() {
    local n = 3;
    local big = 1099511627776;
    local m = 7;
    local r = sqrt(-1.0);
    n = 4;
    big = big + 1;
    m = "seven";
    return n;
}
