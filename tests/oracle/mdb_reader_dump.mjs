// Reads a .mdb file with mdb-reader and prints it in the formats of `jet`, so
// that the oracle tests can compare the two readers value by value.
//
//   node mdb_reader_dump.mjs tables FILE        one user table name per line
//   node mdb_reader_dump.mjs schema FILE        {"tables":[{"name","columns":[{"name","type","size"}]}]}
//   node mdb_reader_dump.mjs dump FILE TABLE    one JSON object per row, keys in column order
//
// The database password, if any, comes from the environment variable JET_PASSWORD.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function fail(message) {
  process.stderr.write(`mdb_reader_dump: ${message}\n`);
  process.exit(1);
}

const [command, file, tableName] = process.argv.slice(2);
if (!command || !file || (command === "dump" && !tableName)) {
  fail("usage: mdb_reader_dump.mjs tables|schema FILE | dump FILE TABLE");
}

const password = process.env.JET_PASSWORD;
let reader;
try {
  reader = new MDBReader(readFileSync(file), password === undefined ? {} : { password });
} catch (e) {
  fail(`${file}: ${e.message}`);
}

const pad = (n, width = 2) => String(n).padStart(width, "0");

// Seconds precision, as `jet dump` prints it.
function formatDate(date) {
  const d = new Date(Math.round(date.getTime() / 1000) * 1000);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
         `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
}

// mdb-reader prints a GUID as text in Windows field order, as `jet dump`
// does; only braces and case may differ.
function canonicalGuid(text) {
  const h = text.replace(/[{}-]/g, "").toUpperCase();
  if (h.length !== 32) return text;
  return `{${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}}`;
}

function formatNumber(n) {
  if (Number.isNaN(n)) return JSON.stringify("NaN");
  if (n === Infinity) return JSON.stringify("Infinity");
  if (n === -Infinity) return JSON.stringify("-Infinity");
  return JSON.stringify(n);
}

function formatValue(type, value) {
  if (value === null || value === undefined) return "null";
  switch (type) {
    case "boolean": return value ? "true" : "false";
    case "byte": case "integer": case "long": case "float": case "double":
      return formatNumber(value);
    case "datetime": return JSON.stringify(formatDate(value));
    case "binary": case "ole": return JSON.stringify(Buffer.from(value).toString("hex"));
    case "repid": return JSON.stringify(canonicalGuid(value));
    case "bigint": return JSON.stringify(String(value));
    default: return JSON.stringify(String(value));  // text, memo, currency, numeric
  }
}

function getTable(name) {
  try {
    return reader.getTable(name);
  } catch (e) {
    fail(`${name}: ${e.message}`);
  }
}

const out = [];
if (command === "tables") {
  for (const name of reader.getTableNames()) out.push(name);
} else if (command === "schema") {
  const tables = reader.getTableNames().map((name) => ({
    name,
    columns: getTable(name).getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size })),
  }));
  out.push(JSON.stringify({ tables }));
} else if (command === "dump") {
  const table = getTable(tableName);
  const columns = table.getColumns();
  for (const row of table.getData()) {
    // Built by hand: a JavaScript object would move integer-like keys first.
    const fields = columns.map((c) => `${JSON.stringify(c.name)}:${formatValue(c.type, row[c.name])}`);
    out.push(`{${fields.join(",")}}`);
  }
} else {
  fail(`unknown command ${command}`);
}
if (out.length) process.stdout.write(out.join("\n") + "\n");
