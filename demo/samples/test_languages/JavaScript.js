// Returns the n-th Fibonacci number.
function fibonacci(n) {
    let a = 0, b = 1;
    for (let i = 0; i < n; i++) {
        [a, b] = [b, a + b];
    }
    return a;
}

console.log("fib(10) =", fibonacci(10));
