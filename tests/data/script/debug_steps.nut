function Leaf(x) {
    local y = x + 1;
    return y;
}
function Middle(x) {
    local m = Leaf(x);
    return m * 2;
}
function Main() {
    local a = 1;
    local b = Middle(a);
    local c = b + 1;
    return c;
}
