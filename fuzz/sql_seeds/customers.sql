UPDATE Main SET 備考 = 'この顧客は年に二度注文します。' WHERE ID <= 10 AND NOT (郵便番号 IS NULL)
DELETE FROM Main WHERE 登録日 < #2020-01-01#
INSERT INTO Main (ID, 顧客名, 登録日) VALUES (-5, '山田 太郎', #2024-02-29 13:45:00#)
