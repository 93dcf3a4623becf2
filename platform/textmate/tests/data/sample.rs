use std::collections::HashMap;
/// Keeps a total.
pub struct Counter<T> {
    total: T,
}
impl Counter<i64> {
    pub fn new(start: i64) -> Self { Self { total: start } }
    pub fn add(&mut self, values: &[i64]) {
        for v in values { self.total += v * 2 + 0x1f; }
    }
}
fn main() {
    let mut c = Counter::new(3);
    c.add(&[1, 2, 3]); // note
    println!("{}", c.total % 255);
    let r#type = r"raw \ string";
    match c.total { 0..=9 => {}, _ => unreachable!() }
}
