CREATE TABLE HDS_Definition
ALTER TABLE HDS_Definition ADD COLUMN ID Long
ALTER TABLE HDS_Definition ADD COLUMN [name] Text(50)
ALTER TABLE HDS_Definition ADD COLUMN note Memo
INSERT INTO HDS_Definition (ID, [name], note) VALUES (1, 'a''b', 'long text')
SELECT * FROM HDS_Definition WHERE [name] <> 'A' OR note IS NOT NULL
