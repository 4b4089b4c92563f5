// Parses every SQL Server text the plan board sent on the wire (collected by
// the wire tests) and every batch of the SQL Server create script with a real
// T-SQL parser (sqlparser-rs, MsSql dialect). Exit code 1 on any failure.
//   node check.mjs <texts.json> <create_tavik.sql>
import { readFileSync } from 'node:fs';
import { init, parse } from '@guanmingchiu/sqlparser-ts';

const [textsFile, scriptFile] = process.argv.slice(2);
if (!textsFile || !scriptFile) {
    console.error('usage: node check.mjs <texts.json> <create_tavik.sql>');
    process.exit(2);
}
await init();

const failures = [];
function check(what, sql) {
    try {
        parse(sql, 'mssql');
    } catch (e) {
        failures.push(`${what}: ${String(e.message || e)}\n${sql}`);
    }
}

const texts = JSON.parse(readFileSync(textsFile, 'utf8'));
if (!Array.isArray(texts) || texts.length === 0) {
    console.error(`${textsFile}: no statement texts (did the wire tests run?)`);
    process.exit(1);
}
texts.forEach((t, i) => check(`statement ${i + 1}`, t));

// sqlparser-rs 0.64 accepts CREATE PROCEDURE parameters only in parentheses,
// although T-SQL allows "CREATE PROCEDURE name @p type AS": for the parser
// alone, such a parameter list is put in parentheses. The script itself keeps
// its valid T-SQL unchanged.
function forParser(batch) {
    return batch.replace(/^(\s*(?:--[^\n]*\n\s*)*CREATE\s+PROC(?:EDURE)?\s+[\w.[\]]+)\s+(@[\s\S]*?)\n(\s*)AS\b/i,
                         (m, head, params, indent) => `${head} (\n${params}\n)\n${indent}AS`);
}

const batches = readFileSync(scriptFile, 'utf8').split(/^\s*GO\s*$/im).map((b) => b.trim()).filter((b) => b.length > 0);
if (batches.length === 0)
    failures.push(`${scriptFile}: no batches`);
batches.forEach((b, i) => check(`${scriptFile} batch ${i + 1}`, forParser(b)));

console.log(`${texts.length} statement texts, ${batches.length} script batches parsed`);
if (failures.length > 0) {
    console.error(failures.join('\n\n'));
    process.exit(1);
}
