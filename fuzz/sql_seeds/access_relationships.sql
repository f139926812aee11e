1
INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (10, 1, 12, 'qux', 0)
UPDATE Table2 SET data = 'changed' WHERE id >= 1
DELETE FROM Table1 WHERE otherfk2 = 11
ALTER TABLE Table1 ALTER COLUMN data MEMO
INSERT INTO Table3 (id, data) VALUES (99, Null)
