function Worker(seed) {
    local inside = seed * 2;
    suspend(inside);
    return inside;
}
function RunWorker() {
    local outside = 1;
    local worker = newthread(Worker);
    return worker.call(21);
}
