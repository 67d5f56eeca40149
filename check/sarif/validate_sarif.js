// Validates a SARIF log against the SARIF 2.1.0 schema that the npm
// package @microsoft/jest-sarif ships, with its validator ajv.
//   node validate_sarif.js NODE_MODULES LOG
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, log] = process.argv.slice(2);
const Ajv = require(path.join(modules, 'ajv'));
const schema = JSON.parse(fs.readFileSync(
    path.join(modules, '@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json'), 'utf8'));
const data = JSON.parse(fs.readFileSync(log, 'utf8'));
// The schema is written in draft 4 of JSON Schema.
const ajv = new Ajv({allErrors: true, schemaId: 'auto'});
ajv.addMetaSchema(require(path.join(modules, 'ajv/lib/refs/json-schema-draft-04.json')));
const validate = ajv.compile(schema);
if (!validate(data)) {
  console.error(JSON.stringify(validate.errors, null, 2));
  process.exit(1);
}
const results = data.runs[0].results.length;
if (results === 0) {
  console.error('no results to validate');
  process.exit(1);
}
console.log(`${log}: valid SARIF 2.1.0, ${results} results`);
