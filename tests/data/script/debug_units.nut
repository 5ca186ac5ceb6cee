class Doomed
{
    tag = "?";
    function OnDelete(owner) {
        local kept = owner;
        local n = 1;
        n = Finish(n);
        return n;
    }
    function Finish(n) {
        return n + 1;
    }
}
